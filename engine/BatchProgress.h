#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quaddle {

// How far a batch is, and how long the rest should take: from the audio lengths of its files and
// the speed that its runs have shown so far. Only looks at what it is told; the clock is the
// caller's, so that it is tested without waiting.
class TBatchProgress {
public:
    using Clock = std::chrono::steady_clock;
    // The seconds of audio in a file, or nothing when it cannot be told.
    using Measure = std::function<std::optional<double>(const std::string&)>;

    // The batch's files, in the order they are taken.
    TBatchProgress(std::vector<std::string> files, Measure measure);

    // Measures the files not measured yet, in order, until `budget` is spent: a long folder of
    // files is measured a little at a time, never all at once while runs wait. A file not
    // measured yet counts as long as the average of those that are.
    void MeasureFor(Clock::duration budget);
    bool AllMeasured() const { return m_measured == m_files.size(); }

    // A file's run started; a file ended, whether it ran or was passed over.
    void Started(const std::string& path, Clock::time_point at);
    void Ended(const std::string& path, Clock::time_point at);

    int Count() const { return static_cast<int>(m_files.size()); }
    int EndedCount() const { return m_ended; }
    // The share of the batch's audio done, 0 to 1: the files ended, and of the runs still going
    // as much as the speed so far says.
    double Done(Clock::time_point now) const;
    // The time the rest should take, once two runs have ended and shown a speed: the runs still
    // going and the files still waiting laid out over as many runs at once as the batch has had.
    std::optional<Clock::duration> TimeLeft(Clock::time_point now) const;

private:
    enum class State { Waiting, Running, Ended };
    struct File {
        std::string path;
        std::optional<double> seconds;
        State state = State::Waiting;
        Clock::time_point started;
        std::optional<Clock::duration> ran;  // how long its run took, once it has ended
    };

    // The first file of `path` in `state`: the same path may come twice in a batch.
    File* Find(const std::string& path, State state);
    // The file's length, or the average of those known while it is not.
    double Seconds(const File& file) const;
    double Average() const;
    double AllSeconds() const;
    double EndedSeconds() const;
    // A run that ended counts towards the speed once its file's length is known.
    void AddRun(const File& file);
    // Audio seconds per second of a run, from the latest runs that ended.
    double Speed() const;
    // How much of a running file is done, in audio seconds.
    double SecondsDone(const File& file, Clock::time_point now) const;

    std::vector<File> m_files;
    std::unordered_map<std::string, std::vector<std::size_t>> m_byPath;
    Measure m_measure;
    std::size_t m_measured = 0;
    // Of the files measured, those whose length is known, and of the files ended.
    double m_knownSeconds = 0;
    int m_known = 0;
    double m_endedKnownSeconds = 0;
    int m_endedKnown = 0;
    int m_ended = 0;
    std::vector<std::size_t> m_running;
    mutable std::size_t m_firstWaiting = 0;  // no file before it waits; only moves on
    int m_mostAtOnce = 0;
    // The runs that ended with a length known, and of the latest of them (as many as run at
    // once, at least two) their audio and the time they took: the speed follows the machine as
    // its load changes, and a slow start is soon forgotten.
    int m_runsTimed = 0;
    std::deque<std::pair<double, Clock::duration>> m_latestRuns;
};

}  // namespace quaddle
