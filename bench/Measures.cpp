#include "Measures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Figures.h"

namespace bench {

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

long StatusKiB(pid_t pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::size_t keyLength = std::strlen(key);
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, keyLength, key) == 0) {
            return std::stol(line.substr(keyLength));
        }
    }
    return -1;
}

double CpuMs(pid_t pid) {
    if (pid <= 0) {
        return kNone;
    }
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) {
        return kNone;
    }
    double ns = 0;
    for (const QString& thread : threads) {
        std::ifstream in(
            QFile::encodeName(tasks + QLatin1Char('/') + thread + QStringLiteral("/schedstat"))
                .toStdString());
        double runtime = 0;
        if (in >> runtime) {
            ns += runtime;
        }
    }
    return ns / 1e6;
}

pid_t ChildNamed(const std::string& name) {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        std::ifstream status("/proc/" + entry.toStdString() + "/status");
        std::string comm;
        pid_t parent = -1;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:", 0) == 0) {
                comm = QString::fromStdString(line.substr(5)).trimmed().toStdString();
            } else if (line.rfind("PPid:", 0) == 0) {
                parent = std::stoi(line.substr(5));
            }
        }
        if (comm == name && parent == getpid()) {
            return pid;
        }
    }
    return -1;
}

double ChildrenCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The fields after the command's name, which may hold anything, up to its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return kNone;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> field;
    for (std::string f; fields >> f;) {
        field.push_back(f);
    }
    // Field 3 (the state) is field[0]; cutime and cstime are fields 16 and 17.
    if (field.size() < 15) {
        return kNone;
    }
    const double ticks = std::stod(field[13]) + std::stod(field[14]);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ShellTimesChildrenMs(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString());
    std::string line;
    std::getline(in, line);
    if (!std::getline(in, line)) {
        return kNone;
    }
    double total = 0;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        int minutes = 0;
        double seconds = 0;
        if (std::sscanf(word.c_str(), "%dm%lfs", &minutes, &seconds) != 2) {
            return kNone;
        }
        total += minutes * 60.0 + seconds;
    }
    return total * 1000.0;
}

std::vector<StandInRun> ReadRuns(const QString& log) {
    std::vector<StandInRun> runs;
    std::ifstream in(QFile::encodeName(log).toStdString());
    StandInRun run;
    while (in >> run.start >> run.end >> run.status) {
        runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(),
              [](const StandInRun& a, const StandInRun& b) { return a.start < b.start; });
    return runs;
}

std::vector<double> Pauses(const std::vector<StandInRun>& runs, int slots) {
    std::vector<std::int64_t> ends;
    for (const StandInRun& run : runs) {
        ends.push_back(run.end);
    }
    std::sort(ends.begin(), ends.end());
    std::vector<double> pauses;
    const auto first = static_cast<std::size_t>(std::max(1, slots));
    for (std::size_t i = first; i < runs.size(); ++i) {
        pauses.push_back(static_cast<double>(runs[i].start - ends[i - first]) / 1e6);
    }
    return pauses;
}

std::int64_t LastEnd(const std::vector<StandInRun>& runs) {
    std::int64_t last = 0;
    for (const StandInRun& run : runs) {
        last = std::max(last, run.end);
    }
    return last;
}

std::vector<double> RunLengths(const std::vector<StandInRun>& runs) {
    std::vector<double> lengths;
    for (const StandInRun& run : runs) {
        lengths.push_back(static_cast<double>(run.end - run.start) / 1e6);
    }
    return lengths;
}

// ---- Watching the outputs ----

CloseWatcher::CloseWatcher(const QString& dir) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0 || pipe2(stop_, O_CLOEXEC) != 0 ||
        inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_CLOSE_WRITE) < 0) {
        throw std::runtime_error("cannot watch " + dir.toStdString());
    }
    thread_ = std::thread([this] { Loop(); });
}

CloseWatcher::~CloseWatcher() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
}

void CloseWatcher::Reset() {
    const std::lock_guard lock(mutex_);
    count_ = 0;
    last_ = 0;
}

int CloseWatcher::Count() const {
    const std::lock_guard lock(mutex_);
    return count_;
}

std::int64_t CloseWatcher::Last() const {
    const std::lock_guard lock(mutex_);
    return last_;
}

void CloseWatcher::Loop() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const std::int64_t now = NowNs();
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mp3") == 0) {
                const std::lock_guard lock(mutex_);
                ++count_;
                last_ = now;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace bench
