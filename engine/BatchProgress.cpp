#include "BatchProgress.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace quaddle {

namespace {

using FloatSeconds = std::chrono::duration<double>;

// The waiting files that the estimate lays out one by one; those after them count as their sum
// spread over the places, so that a batch of any length costs the same to estimate.
constexpr std::size_t kLaidOut = 256;

}  // namespace

TBatchProgress::TBatchProgress(std::vector<std::string> files, Measure measure)
    : m_measure(std::move(measure)) {
    m_files.reserve(files.size());
    for (std::string& path : files) {
        m_byPath[path].push_back(m_files.size());
        m_files.push_back({std::move(path), std::nullopt, State::Waiting, {}, std::nullopt});
    }
}

void TBatchProgress::MeasureFor(Clock::duration budget) {
    const Clock::time_point until = Clock::now() + budget;
    while (m_measured < m_files.size()) {
        File& file = m_files[m_measured++];
        file.seconds = m_measure(file.path);
        if (file.seconds) {
            m_knownSeconds += *file.seconds;
            ++m_known;
            if (file.state == State::Ended) {
                m_endedKnownSeconds += *file.seconds;
                ++m_endedKnown;
                AddRun(file);
            }
        }
        if (Clock::now() >= until) {
            break;
        }
    }
}

TBatchProgress::File* TBatchProgress::Find(const std::string& path, State state) {
    const auto found = m_byPath.find(path);
    if (found == m_byPath.end()) {
        return nullptr;
    }
    for (const std::size_t index : found->second) {
        if (m_files[index].state == state) {
            return &m_files[index];
        }
    }
    return nullptr;
}

void TBatchProgress::Started(const std::string& path, Clock::time_point at) {
    if (File* file = Find(path, State::Waiting)) {
        file->state = State::Running;
        file->started = at;
        m_running.push_back(static_cast<std::size_t>(file - m_files.data()));
        m_mostAtOnce = std::max(m_mostAtOnce, static_cast<int>(m_running.size()));
    }
}

void TBatchProgress::Ended(const std::string& path, Clock::time_point at) {
    File* file = Find(path, State::Running);
    if (file != nullptr) {
        std::erase(m_running, static_cast<std::size_t>(file - m_files.data()));
        file->ran = at - file->started;
        AddRun(*file);
    } else {
        file = Find(path, State::Waiting);
    }
    if (file == nullptr) {
        return;
    }
    file->state = State::Ended;
    ++m_ended;
    if (file->seconds) {
        m_endedKnownSeconds += *file->seconds;
        ++m_endedKnown;
    }
}

void TBatchProgress::AddRun(const File& file) {
    if (file.seconds && file.ran) {
        ++m_runsTimed;
        m_latestRuns.emplace_back(*file.seconds, *file.ran);
        while (static_cast<int>(m_latestRuns.size()) > std::max(m_mostAtOnce, 2)) {
            m_latestRuns.pop_front();
        }
    }
}

double TBatchProgress::Average() const {
    // Every file alike while none is known.
    return m_known > 0 ? m_knownSeconds / m_known : 1.0;
}

double TBatchProgress::Seconds(const File& file) const {
    return file.seconds ? *file.seconds : Average();
}

double TBatchProgress::Speed() const {
    double audio = 0;
    Clock::duration time{0};
    for (const auto& [seconds, ran] : m_latestRuns) {
        audio += seconds;
        time += ran;
    }
    const double took = std::chrono::duration_cast<FloatSeconds>(time).count();
    return took > 0 ? audio / took : 0.0;
}

double TBatchProgress::SecondsDone(const File& file, Clock::time_point now) const {
    const double ran = std::chrono::duration_cast<FloatSeconds>(now - file.started).count();
    return std::clamp(ran * Speed(), 0.0, Seconds(file));
}

double TBatchProgress::AllSeconds() const {
    return m_knownSeconds + static_cast<double>(Count() - m_known) * Average();
}

double TBatchProgress::EndedSeconds() const {
    return m_endedKnownSeconds + static_cast<double>(m_ended - m_endedKnown) * Average();
}

double TBatchProgress::Done(Clock::time_point now) const {
    const double all = AllSeconds();
    double done = EndedSeconds();
    for (const std::size_t index : m_running) {
        done += SecondsDone(m_files[index], now);
    }
    return all > 0 ? std::min(done / all, 1.0) : 0.0;
}

std::optional<TBatchProgress::Clock::duration> TBatchProgress::TimeLeft(
    Clock::time_point now) const {
    const double speed = Speed();
    if (m_runsTimed < 2 || speed <= 0) {
        return std::nullopt;
    }
    // Each of the batch's places for a run, by when it is free: first the runs going, then the
    // waiting files in order, each to the place that frees first, as the batch gives them out.
    std::priority_queue<double, std::vector<double>, std::greater<>> freeAt;
    for (const std::size_t index : m_running) {
        const File& file = m_files[index];
        freeAt.push((Seconds(file) - SecondsDone(file, now)) / speed);
    }
    const int places = std::max(m_mostAtOnce, 1);
    while (static_cast<int>(freeAt.size()) < places) {
        freeAt.push(0.0);
    }
    while (m_firstWaiting < m_files.size() && m_files[m_firstWaiting].state != State::Waiting) {
        ++m_firstWaiting;
    }
    double waiting = AllSeconds() - EndedSeconds();
    for (const std::size_t index : m_running) {
        waiting -= Seconds(m_files[index]);
    }
    std::size_t laidOut = 0;
    for (std::size_t index = m_firstWaiting; index < m_files.size() && laidOut < kLaidOut;
         ++index) {
        const File& file = m_files[index];
        if (file.state == State::Waiting) {
            const double start = freeAt.top();
            freeAt.pop();
            freeAt.push(start + Seconds(file) / speed);
            waiting -= Seconds(file);
            ++laidOut;
        }
    }
    // The work of the waiting files not laid out one by one, spread over the places.
    const double rest = std::max(waiting, 0.0) / speed;
    double last = 0;
    while (!freeAt.empty()) {
        last = std::max(last, freeAt.top());
        freeAt.pop();
    }
    return std::chrono::duration_cast<Clock::duration>(FloatSeconds(last + rest / places));
}

}  // namespace quaddle
