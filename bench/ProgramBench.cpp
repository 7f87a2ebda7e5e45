// The whole program as its user meets it: the real quaddle in a private X session (Xvfb and
// openbox), files dropped on its window through real XDND by the end-to-end tests' drag source,
// and every figure measured beside its anchor in the same run, the arms taking turns. Run by
// hand; see bench/README.md. It prints figures and ratios and asserts nothing.
//
//   bench_program [--cases LIST] [--rounds N] [--atonce-rounds N] [--files N] [--many-rounds N]
//                 [--stream-rounds N] [--failures N] [--flood-mb N] [--updates N]
//                 [--before PATH | --no-before]

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Process.h"
#include "WavFile.h"
#include "XSession.h"

namespace {

using namespace std::chrono_literals;
using e2e::Millis;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
const QPoint kSourceAt(640, 480);
// A program under test that grows past this is stopped.
constexpr long kMaxRssKiB = 6L * 1024 * 1024;

// ---- Interruption: Ctrl-C ends the run through the destructors, which end every process ----

volatile std::sig_atomic_t g_interrupted = 0;

struct Interrupted {};

void OnSignal(int) {
    g_interrupted = 1;
}

void CheckInterrupted() {
    if (g_interrupted != 0) {
        throw Interrupted{};
    }
}

bool WaitFor(const std::function<bool()>& done, Millis timeout, Millis interval = 5ms) {
    return e2e::waitUntil(
        [&] {
            CheckInterrupted();
            return done();
        },
        timeout, interval);
}

// The stand-in stamps with CLOCK_MONOTONIC; everything here uses the same clock.
std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// ---- Figures ----

struct Spread {
    double median = kNone;
    double min = kNone;
    double max = kNone;
    double p90 = kNone;
    double p99 = kNone;
    std::size_t count = 0;
};

Spread Summarize(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    Spread s;
    s.count = values.size();
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    s.median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    s.min = values.front();
    s.max = values.back();
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    s.p90 = at(0.90);
    s.p99 = at(0.99);
    return s;
}

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "3.412 [3.380..3.520]"
std::string WithSpread(const Spread& s, int decimals) {
    if (s.count == 0) {
        return "-";
    }
    if (s.count == 1) {
        return Fixed(s.median, decimals);
    }
    return Fixed(s.median, decimals) + " [" + Fixed(s.min, decimals) + ".." +
           Fixed(s.max, decimals) + "]";
}

double Ratio(double a, double b) {
    return std::isnan(a) || std::isnan(b) || b == 0 ? kNone : a / b;
}

// Resident memory of a process from /proc: "VmRSS:" now, "VmHWM:" its peak. KiB, -1 if gone.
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

// CPU time a process has used so far, all its threads, in ms (from the scheduler's own count,
// finer than the tick-based figures of /proc/PID/stat); NaN once it is gone.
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

// A child of ours by its name: the X server and the window manager of the session.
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

// CPU time of the children a process has waited for (and of theirs, as each waited for its own),
// in ms: the encoders a launcher has started and seen end. In clock ticks, so coarse for one run.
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

// What the shell's `times` prints for the children it has waited for: "1m2.500000s 0m0.250000s"
// on its second line, user and system time. In ms.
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

double Mib(long kib) {
    return kib < 0 ? kNone : static_cast<double>(kib) / 1024.0;
}

// ---- What the stand-in encoder logs ----

struct StandInRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int status = 0;
};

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

// From one run's end to the start of the run that takes its place, in milliseconds. With `slots`
// runs side by side, the first `slots` runs start at once and each later one when a run ends, so
// the k-th end (in order of ending) is followed by the (k + slots)-th start; with one slot this is
// each run's end to the next one's start.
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

// The end of the run that ended last: with runs side by side, not always the last one started.
std::int64_t LastEnd(const std::vector<StandInRun>& runs) {
    std::int64_t last = 0;
    for (const StandInRun& run : runs) {
        last = std::max(last, run.end);
    }
    return last;
}

// Each run's length, start to end, in milliseconds.
std::vector<double> RunLengths(const std::vector<StandInRun>& runs) {
    std::vector<double> lengths;
    for (const StandInRun& run : runs) {
        lengths.push_back(static_cast<double>(run.end - run.start) / 1e6);
    }
    return lengths;
}

// ---- Watching the outputs and the trace ----

// Notes when each MP3 in a folder is closed after writing: the end of an encoder's output, seen
// the same way whoever started the encoder.
class CloseWatcher {
public:
    explicit CloseWatcher(const QString& dir) {
        fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ < 0 || pipe2(stop_, O_CLOEXEC) != 0 ||
            inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_CLOSE_WRITE) < 0) {
            throw std::runtime_error("cannot watch " + dir.toStdString());
        }
        thread_ = std::thread([this] { Loop(); });
    }
    ~CloseWatcher() {
        (void)!write(stop_[1], "x", 1);
        thread_.join();
        close(fd_);
        close(stop_[0]);
        close(stop_[1]);
    }
    CloseWatcher(const CloseWatcher&) = delete;
    CloseWatcher& operator=(const CloseWatcher&) = delete;

    void Reset() {
        const std::lock_guard lock(mutex_);
        count_ = 0;
        last_ = 0;
    }
    int Count() const {
        const std::lock_guard lock(mutex_);
        return count_;
    }
    std::int64_t Last() const {
        const std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void Loop() {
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

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    int count_ = 0;
    std::int64_t last_ = 0;
};

// The program's trace, read as it grows.
class TraceReader {
public:
    explicit TraceReader(QString path) : path_(std::move(path)) {}

    void Update() {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_)) {
            return;
        }
        const QByteArray data = file.readAll();
        offset_ += data.size();
        partial_ += data;
        qsizetype from = 0;
        for (qsizetype nl = partial_.indexOf('\n'); nl >= 0; nl = partial_.indexOf('\n', from)) {
            Line(partial_.mid(from, nl - from));
            from = nl + 1;
        }
        partial_.remove(0, from);
    }

    bool Painted() const { return painted_; }
    int BatchesEnded() const { return batchesEnded_; }
    int Busy() const { return busy_; }
    int Lines() const { return lines_; }
    int Problems() const { return problems_; }
    // From the "console windows alive: N" line before the last "batch ended"; -1 without one.
    int ConsolesAlive() const { return consolesAlive_; }
    std::string Tail() const {
        std::string text;
        for (const std::string& line : tail_) {
            text += "      " + line + "\n";
        }
        return text;
    }

private:
    void Line(const QByteArray& line) {
        ++lines_;
        tail_.push_back(line.toStdString());
        if (tail_.size() > 8) {
            tail_.erase(tail_.begin());
        }
        static const QByteArray alive("console windows alive: ");
        if (line == "painted") {
            painted_ = true;
        } else if (line == "busy") {
            ++busy_;
        } else if (line == "batch ended") {
            ++batchesEnded_;
        } else if (line.startsWith(alive)) {
            consolesAlive_ = line.mid(alive.size()).toInt();
        } else if (line.startsWith("problem ")) {
            ++problems_;
        }
    }

    std::vector<std::string> tail_;
    QString path_;
    qint64 offset_ = 0;
    QByteArray partial_;
    bool painted_ = false;
    int batchesEnded_ = 0;
    int busy_ = 0;
    int lines_ = 0;
    int problems_ = 0;
    int consolesAlive_ = -1;
};

// ---- The program under test ----

struct Encoder {
    QString program;  // the Encoder key
    QString mode;     // QUADDLE_BENCH_MODE for the stand-in; empty for lame itself
    QString log;      // QUADDLE_BENCH_LOG
    std::vector<std::pair<QString, QString>> more;  // further settings of the stand-in

    void AddTo(QProcessEnvironment& env) const {
        if (mode.isEmpty()) {
            return;
        }
        env.insert(QStringLiteral("QUADDLE_BENCH_MODE"), mode);
        env.insert(QStringLiteral("QUADDLE_BENCH_LOG"), log);
        for (const auto& [name, value] : more) {
            env.insert(name, value);
        }
    }
};

// What the settings file says beyond the encoder. A key left unset is left out of the file, so
// that the program takes its default.
struct ProgramSettings {
    bool minimized = false;         // Minimize=1
    std::optional<int> runsAtOnce;  // RunsAtOnce=N (0: one per core)

    // How many encoders the program runs side by side with these settings.
    int Slots() const {
        if (!runsAtOnce) {
            return 1;
        }
        return *runsAtOnce == 0
                   ? static_cast<int>(std::max(1U, std::thread::hardware_concurrency()))
                   : *runsAtOnce;
    }
};

// One start of the program: a copy of the executable in a folder of its own with its settings
// file beside it, a fresh HOME (so a private instance socket), the trace switched on.
class Program {
public:
    Program(const e2e::XSession& x, const QString& folder, const QString& executable,
            const Encoder& encoder, const ProgramSettings& settings)
        : x_(x), folder_(folder), trace_(folder + QStringLiteral("/trace.log")) {
        const QString bin = folder + QStringLiteral("/bin");
        if (!QDir().mkpath(bin) || !QDir().mkpath(Home())) {
            throw std::runtime_error("cannot make " + folder.toStdString());
        }
        const QString copy = bin + QStringLiteral("/quaddle");
        if (!QFile::copy(executable, copy) ||
            !QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner)) {
            throw std::runtime_error("cannot copy " + executable.toStdString());
        }
        QFile ini(bin + QStringLiteral("/Quaddle.ini"));
        QString text = QStringLiteral("[Options]\nEncoder=") + encoder.program + QLatin1Char('\n');
        if (settings.minimized) {
            text += QStringLiteral("Minimize=1\n");
        }
        if (settings.runsAtOnce) {
            text += QStringLiteral("RunsAtOnce=%1\n").arg(*settings.runsAtOnce);
        }
        if (!ini.open(QIODevice::WriteOnly) || ini.write(text.toUtf8()) < 0) {
            throw std::runtime_error("cannot write the settings file");
        }
        ini.close();

        QProcessEnvironment env = x.clientEnvironment(Home());
        env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"),
                   folder + QStringLiteral("/trace.log"));
        encoder.AddTo(env);
        process_ = std::make_unique<e2e::ChildProcess>(copy, QStringList{}, env,
                                                       e2e::ChildProcess::Options{folder, -1});
        const auto window = x.waitForWindow(e2e::nameIs(QStringLiteral("Quaddle")), 60s);
        if (!window || !WaitFor(
                           [&] {
                               trace_.Update();
                               return trace_.Painted();
                           },
                           30s, 20ms)) {
            throw std::runtime_error("the program's window did not appear: " +
                                     process_->standardError().toStdString());
        }
        window_ = *window;
        // Let start-up work settle before anything is measured.
        e2e::pause(1s);
    }

    ~Program() {
        process_.reset();
        // An encoder left running when the program ended is ours now (child subreaper).
        e2e::reapStrayChildren();
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    QString Home() const { return folder_ + QStringLiteral("/home"); }
    pid_t Pid() const { return process_->pid(); }
    bool Running() { return process_->running(); }
    TraceReader& Trace() { return trace_; }
    long RssKiB() const { return StatusKiB(Pid(), "VmRSS:"); }
    long HwmKiB() const { return StatusKiB(Pid(), "VmHWM:"); }

    // Drops `files` on the window from a drag source through real XDND; returns the time just
    // after the button's release, or nothing when the drop was not taken three times. The drag
    // is the end-to-end tests' recipe (see XSession.cpp); only the release is timed here, and
    // `onReleased` is called right after it (CPU figures start there, the drag's own left out).
    std::optional<std::int64_t> Drop(const QStringList& files,
                                     const std::function<void()>& onReleased = {}) {
        QStringList arguments{QString::number(kSourceAt.x()), QString::number(kSourceAt.y())};
        arguments += files;
        for (int attempt = 0; attempt < 3; ++attempt) {
            e2e::ChildProcess source(QStringLiteral(QUADDLE_DRAG_SOURCE), arguments,
                                     x_.clientEnvironment(Home()));
            const auto window = x_.waitForWindow(
                [](const e2e::Window& w) {
                    return w.name.startsWith(QStringLiteral("drag source")) &&
                           w.geometry.topLeft() == kSourceAt;
                },
                60s);
            if (!window) {
                continue;
            }
            const QPoint from = window->geometry.center();
            const QPoint to = window_.geometry.center();
            x_.mouseMove(from);
            e2e::pause(200ms);
            x_.mouseDown(1);
            e2e::pause(200ms);
            constexpr int kSteps = 20;
            for (int i = 1; i <= kSteps; ++i) {
                x_.mouseMove(from + (to - from) * i / kSteps);
                e2e::pause(30ms);
            }
            const bool accepted = WaitFor(
                [&] {
                    const e2e::ToolResult r =
                        x_.tool(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), window->id, QStringLiteral("WM_NAME")});
                    if (r.out.contains(QStringLiteral("drag source: "))) {
                        s_titleShowsAction = true;
                        return true;
                    }
                    return false;
                },
                s_titleShowsAction ? 2000ms : 100ms, 5ms);
            if (!accepted) {
                e2e::pause(s_titleShowsAction ? 0ms : 50ms);
            }
            const std::int64_t released = ReleaseButton();
            if (onReleased) {
                onReleased();
            }
            // The target reads the list from the source after the drop, so the source is left to
            // end by itself (once the target has finished the drop) rather than ended here. It
            // prints the action when the drop is sent, "delivered" once the list was read.
            source.waitForExit(30s);
            const QString out = source.standardOutput();
            if (out.contains(QStringLiteral("copy")) && out.contains(QStringLiteral("delivered"))) {
                return released;
            }
            std::printf("    (drop not taken: \"%s\"; again)\n", qPrintable(out.simplified()));
            std::fflush(stdout);
            x_.mouseMove(QPoint(900, 700));
        }
        return std::nullopt;
    }

    // Releases button 1 and returns the time at once: xdotool is waited for closely here (the
    // tests' tool runner looks every 20 ms), so the figure is late by its exit alone.
    std::int64_t ReleaseButton() const {
        const QProcessEnvironment env = x_.clientEnvironment(Home());
        e2e::ExecStrings envp(env.toStringList());
        char program[] = "xdotool";
        char up[] = "mouseup";
        char button[] = "1";
        char* argv[] = {program, up, button, nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
            throw std::runtime_error("cannot start xdotool");
        }
        const std::int64_t deadline = NowNs() + 30'000'000'000;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            const std::int64_t now = NowNs();
            if (r == pid || (r < 0 && errno != EINTR)) {
                return now;
            }
            if (now > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return now;
            }
            std::this_thread::sleep_for(100us);
        }
    }

    struct BatchTimes {
        std::int64_t dropped = 0;
        std::int64_t ended = 0;  // 0: the batch did not end in time
    };

    // Drops `files` and waits for the batch to end, calling `onPoll` on each look. A drop that
    // was taken but ended a batch without a run (the list arrived empty) is made again.
    std::optional<BatchTimes> DropBatch(const QStringList& files, Millis timeout, Millis poll,
                                        const std::function<void()>& onPoll = {},
                                        const std::function<void()>& onReleased = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            trace_.Update();
            const int ended = trace_.BatchesEnded();
            const int runs = trace_.Busy();
            const std::optional<std::int64_t> dropped = Drop(files, onReleased);
            if (!dropped) {
                return std::nullopt;
            }
            BatchTimes times{*dropped, 0};
            WaitFor(
                [&] {
                    trace_.Update();
                    if (onPoll) {
                        onPoll();
                    }
                    if (trace_.BatchesEnded() > ended) {
                        times.ended = NowNs();
                        return true;
                    }
                    return !process_->running();
                },
                timeout, poll);
            if (times.ended == 0 || trace_.Busy() > runs) {
                return times;
            }
            std::printf("    (the drop ended a batch without a run; again)\n");
            std::fflush(stdout);
        }
        return std::nullopt;
    }

private:
    const e2e::XSession& x_;
    QString folder_;
    e2e::Window window_;
    TraceReader trace_;
    std::unique_ptr<e2e::ChildProcess> process_;
    // Whether the drag source shows in its title that the target takes the drop.
    static inline bool s_titleShowsAction = false;
};

// ---- The run ----

struct Options {
    QStringList cases{
        QStringLiteral("batch"),    QStringLiteral("many"),     QStringLiteral("flood"),
        QStringLiteral("progress"), QStringLiteral("failures"), QStringLiteral("folder"),
        QStringLiteral("atonce"),   QStringLiteral("many4"),    QStringLiteral("progress4")};
    int rounds = 7;
    int atOnceRounds = 11;
    int files = 10000;
    int manyRounds = 2;
    int streamRounds = 3;
    int failures = 500;
    long floodBytes = 100L * 1000 * 1000;
    long updates = 600000;
    QString before;  // another build of the program to measure beside this one
};

// One arm of one round.
struct ArmResult {
    bool ok = false;
    double wallS = kNone;         // start (drop or shell start) to the end of the last output
    double dropToIdleS = kNone;   // drop to "batch ended"
    double firstStartMs = kNone;  // drop to the first encoder's start
    std::vector<double> pausesMs;
    std::vector<double> runMs;  // each stand-in run, start to end
    long rssBeforeKiB = -1;
    long rssAfterKiB = -1;
    long rssSettledKiB = -1;
    long hwmKiB = -1;
    long maxSampledKiB = -1;
    int consoles = -1;
    int problems = 0;
    int runs = 0;
    // CPU used from the drop to the batch's end by the program, the X server, the window manager.
    double cpuProgramMs = kNone;
    double cpuXMs = kNone;
    double cpuWmMs = kNone;
    // CPU of the encoders themselves (and what they started), as their launcher saw them end.
    double cpuEncodersMs = kNone;
};

struct Row {
    std::string figure, after, before, anchor, ratio, goal, mark;
};

class Bench {
public:
    Bench(const Options& options, e2e::XSession& x, const QString& root)
        : options_(options), x_(x), root_(root) {
        haveBefore_ = !options.before.isEmpty() && QFileInfo(options.before).isExecutable();
        xPid_ = ChildNamed("Xvfb");
        wmPid_ = ChildNamed("openbox");
    }

    void Run() {
        std::printf("program: %s\nbefore:  %s\n", QUADDLE_EXECUTABLE,
                    haveBefore_ ? qPrintable(options_.before) : "(none)");
        std::printf("load average at start: %s; %u cores\n\n", Load().c_str(),
                    std::thread::hardware_concurrency());
        std::fflush(stdout);
        for (const QString& name : options_.cases) {
            const std::string load = Load();
            if (name == QStringLiteral("batch")) {
                CaseBatch();
            } else if (name == QStringLiteral("many")) {
                CaseMany();
            } else if (name == QStringLiteral("flood")) {
                CaseStream(false);
            } else if (name == QStringLiteral("progress")) {
                CaseStream(true);
            } else if (name == QStringLiteral("failures")) {
                CaseFailures();
            } else if (name == QStringLiteral("folder")) {
                CaseFolder();
            } else if (name == QStringLiteral("atonce")) {
                CaseAtOnce();
            } else if (name == QStringLiteral("many4")) {
                CaseManyAtOnce();
            } else if (name == QStringLiteral("progress4")) {
                CaseProgressAtOnce();
            } else {
                std::printf("unknown case %s\n", qPrintable(name));
                continue;
            }
            std::printf("  load average: %s before, %s after\n\n", load.c_str(), Load().c_str());
            std::fflush(stdout);
        }
        PrintTable();
    }

private:
    QString NewFolder(const QString& label) {
        QString name = label;
        name.replace(QStringLiteral(", "), QStringLiteral("-"))
            .replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString folder = root_ + QStringLiteral("/run-%1-").arg(++serial_) + name;
        QDir().mkpath(folder);
        return folder;
    }

    QString StandIn() const { return QStringLiteral(QUADDLE_STAND_IN); }

    static void RemoveOutputs(const QString& dir) {
        QDir d(dir);
        const QStringList outputs = d.entryList({QStringLiteral("*.mp3")}, QDir::Files);
        for (const QString& name : outputs) {
            d.remove(name);
        }
    }

    static QStringList MakeWavs(const QString& dir, int count, double seconds, const char* stem) {
        QDir().mkpath(dir);
        QStringList files;
        const int digits = count >= 10000 ? 5 : count >= 1000 ? 4 : count >= 100 ? 3 : 2;
        for (int i = 1; i <= count; ++i) {
            const QString path = dir + QStringLiteral("/%1%2.wav")
                                           .arg(QLatin1String(stem))
                                           .arg(i, digits, 10, QLatin1Char('0'));
            quaddle::WriteWav(QFile::encodeName(path).toStdString(), seconds);
            files.append(path);
        }
        return files;
    }

    // `for f in DIR/*.wav; do ENCODER --alt-preset fast standard ...; done`, its output to
    // /dev/null; with `parallel` above 1, the same commands from `xargs -P`, that many at once.
    // Ends at the last output (the watcher) or at the last stand-in stamp.
    ArmResult ShellArm(const QString& dir, const QString& encoder, const Encoder& standIn,
                       int expected, CloseWatcher* watcher, Millis timeout, int parallel = 1) {
        ArmResult r;
        RemoveOutputs(dir);
        if (!standIn.log.isEmpty()) {
            QFile::remove(standIn.log);
        }
        if (watcher != nullptr) {
            watcher->Reset();
        }
        QProcessEnvironment env = x_.clientEnvironment(NewFolder(QStringLiteral("shell-home")));
        // As in a terminal; the program hands its encoder the same.
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
        standIn.AddTo(env);
        // xargs takes each input and output as a pair of arguments and starts the encoder itself,
        // without a shell in between: each run is exactly the loop's command.
        const QString script =
            parallel <= 1 ? QStringLiteral(
                                "exec >/dev/null 2>&1; for f in \"$1\"/*.wav; do \"$2\" "
                                "--alt-preset fast standard \"$f\" \"${f%.wav}.mp3\"; done; "
                                "times >\"$4\"")
                          : QStringLiteral(
                                "exec >/dev/null 2>&1; for f in \"$1\"/*.wav; do printf "
                                "'%s\\0%s\\0' \"$f\" \"${f%.wav}.mp3\"; done | xargs -0 -n2 "
                                "-P\"$3\" \"$2\" --alt-preset fast standard; times >\"$4\"");
        // What the encoders used, from the shell's count of its children's time (xargs counts
        // its own children's in its own).
        const QString times = root_ + QStringLiteral("/shell-times");
        QFile::remove(times);
        const std::int64_t start = NowNs();
        e2e::ChildProcess shell(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), script, QStringLiteral("sh"), dir, encoder,
                                 QString::number(parallel), times},
                                env, e2e::ChildProcess::Options{dir, -1});
        if (!WaitFor([&] { return !shell.running(); }, timeout, 20ms)) {
            std::printf("    shell loop did not end within %lld s\n",
                        static_cast<long long>(timeout.count() / 1000));
            return r;
        }
        r.cpuEncodersMs = ShellTimesChildrenMs(times);
        if (watcher != nullptr) {
            r.ok = watcher->Count() >= expected;
            r.wallS = static_cast<double>(watcher->Last() - start) / 1e9;
        }
        if (!standIn.log.isEmpty()) {
            const std::vector<StandInRun> runs = ReadRuns(standIn.log);
            r.runs = static_cast<int>(runs.size());
            r.pausesMs = Pauses(runs, parallel);
            r.runMs = RunLengths(runs);
            if (watcher == nullptr) {
                r.ok = r.runs >= expected;
                if (!runs.empty()) {
                    r.wallS = static_cast<double>(LastEnd(runs) - start) / 1e9;
                }
            }
        }
        return r;
    }

    // Starts the program, drops `files` on it, and waits for the batch to end.
    ArmResult ProgramArm(const QString& label, const QString& executable, const Encoder& encoder,
                         const ProgramSettings& settings, const QString& dir,
                         const QStringList& files, CloseWatcher* watcher, Millis timeout,
                         Millis poll, bool settle) {
        ArmResult r;
        RemoveOutputs(dir);
        if (!encoder.log.isEmpty()) {
            QFile::remove(encoder.log);
        }
        Program program(x_, NewFolder(label), executable, encoder, settings);
        if (watcher != nullptr) {
            watcher->Reset();
        }
        r.rssBeforeKiB = program.RssKiB();
        double program0 = kNone, x0 = kNone, wm0 = kNone, encoders0 = kNone;
        const auto released = [&] {
            encoders0 = ChildrenCpuMs(program.Pid());
            program0 = CpuMs(program.Pid());
            x0 = CpuMs(xPid_);
            wm0 = CpuMs(wmPid_);
        };
        std::int64_t lastSample = 0;
        bool tooBig = false;
        const auto sample = [&] {
            const std::int64_t now = NowNs();
            if (now - lastSample > 250'000'000) {
                lastSample = now;
                r.maxSampledKiB = std::max(r.maxSampledKiB, program.RssKiB());
                // The machine is shared: a program that grows without bound is stopped.
                if (r.maxSampledKiB > kMaxRssKiB && !tooBig) {
                    tooBig = true;
                    std::printf("    %s: over %ld MiB resident, stopped\n", qPrintable(label),
                                kMaxRssKiB / 1024);
                    kill(program.Pid(), SIGKILL);
                }
            }
        };
        const auto batch = program.DropBatch(files, timeout, poll, sample, released);
        if (!batch) {
            std::printf("    %s: the drop was refused\n", qPrintable(label));
            return r;
        }
        r.cpuProgramMs = CpuMs(program.Pid()) - program0;
        r.cpuEncodersMs = ChildrenCpuMs(program.Pid()) - encoders0;
        r.cpuXMs = CpuMs(xPid_) - x0;
        r.cpuWmMs = CpuMs(wmPid_) - wm0;
        r.hwmKiB = program.HwmKiB();
        r.rssAfterKiB = program.RssKiB();
        r.consoles = program.Trace().ConsolesAlive();
        r.problems = program.Trace().Problems();
        if (batch->ended == 0) {
            std::printf("    %s: the batch did not end within %lld s (%s)\n", qPrintable(label),
                        static_cast<long long>(timeout.count() / 1000),
                        program.Running() ? "still running" : "the program ended");
            return r;
        }
        const std::int64_t* dropped = &batch->dropped;
        const std::int64_t ended = batch->ended;
        r.dropToIdleS = static_cast<double>(ended - *dropped) / 1e9;
        if (settle) {
            e2e::pause(2s);
            r.rssSettledKiB = program.RssKiB();
        }
        const std::size_t expected = static_cast<std::size_t>(files.size());
        if (watcher != nullptr) {
            r.ok = watcher->Count() >= static_cast<int>(expected);
            r.wallS = static_cast<double>(watcher->Last() - *dropped) / 1e9;
        }
        if (!encoder.log.isEmpty()) {
            const std::vector<StandInRun> runs = ReadRuns(encoder.log);
            r.runs = static_cast<int>(runs.size());
            r.pausesMs = Pauses(runs, settings.Slots());
            r.runMs = RunLengths(runs);
            if (!runs.empty()) {
                r.firstStartMs = static_cast<double>(runs.front().start - *dropped) / 1e6;
                if (watcher == nullptr) {
                    r.wallS = static_cast<double>(LastEnd(runs) - *dropped) / 1e9;
                }
            }
            if (watcher == nullptr) {
                r.ok = static_cast<std::size_t>(r.runs) >= expected;
            }
        }
        if (!r.ok) {
            std::printf("    %s: only %d of %zu runs seen, %d trace lines, ending with:\n%s",
                        qPrintable(label), watcher != nullptr ? watcher->Count() : r.runs, expected,
                        program.Trace().Lines(), program.Trace().Tail().c_str());
        }
        return r;
    }

    static std::vector<double> Collect(const std::vector<ArmResult>& arms,
                                       double ArmResult::*field) {
        std::vector<double> values;
        for (const ArmResult& a : arms) {
            if (a.ok) {
                values.push_back(a.*field);
            }
        }
        return values;
    }

    static std::vector<double> AllPauses(const std::vector<ArmResult>& arms) {
        std::vector<double> values;
        for (const ArmResult& a : arms) {
            values.insert(values.end(), a.pausesMs.begin(), a.pausesMs.end());
        }
        return values;
    }

    static std::vector<double> AllRuns(const std::vector<ArmResult>& arms) {
        std::vector<double> values;
        for (const ArmResult& a : arms) {
            values.insert(values.end(), a.runMs.begin(), a.runMs.end());
        }
        return values;
    }

    static void PrintPauses(const char* label, const std::vector<double>& pauses) {
        const Spread s = Summarize(pauses);
        std::printf(
            "    %-34s median %7.3f ms  p90 %7.3f  p99 %7.3f  min %7.3f  max %8.3f  (%zu)\n", label,
            s.median, s.p90, s.p99, s.min, s.max, s.count);
    }

    static std::string Mark(double value, double goal) {
        if (std::isnan(value)) {
            return "n/a";
        }
        return value <= goal ? "pass" : "MISS";
    }

    // ---- Program arms each beside a shell anchor of its own, in interleaved rounds ----

    // One arm of an interleaved case: the program with its settings, and beside it the same
    // encoder commands from the shell, as many at once as the program runs (a loop for one,
    // `xargs -P` for more).
    struct PairedArm {
        std::string name;
        QString executable;
        ProgramSettings settings;
        bool usesStandIn = false;
        std::vector<ArmResult> results;
        std::vector<ArmResult> shells;
    };

    // The 20 three-second WAVs of the batch cases, and what runs them.
    struct TwentyWavs {
        QString dir;
        QStringList files;
        std::unique_ptr<CloseWatcher> watcher;
        Encoder realLame;
        Encoder standIn;  // the stand-in running lame, stamping each run
    };

    TwentyWavs MakeTwentyWavs(const QString& name) {
        TwentyWavs w;
        w.dir = root_ + QStringLiteral("/") + name;
        w.files = MakeWavs(w.dir, 20, 3.0, "track");
        w.watcher = std::make_unique<CloseWatcher>(w.dir);
        w.realLame = Encoder{QStringLiteral("/usr/bin/lame"), {}, {}, {}};
        w.standIn = Encoder{StandIn(),
                            QStringLiteral("lame"),
                            root_ + QStringLiteral("/%1-stand-in.log").arg(name),
                            {}};
        return w;
    }

    ArmResult TwentyShell(const TwentyWavs& w, bool usesStandIn, int parallel) {
        const int count = static_cast<int>(w.files.size());
        return usesStandIn
                   ? ShellArm(w.dir, StandIn(), w.standIn, count, w.watcher.get(), 300s, parallel)
                   : ShellArm(w.dir, w.realLame.program, Encoder{}, count, w.watcher.get(), 300s,
                              parallel);
    }

    // Each program arm runs right beside a shell anchor of its own (before it in one round,
    // after it in the next), so that the pair meets the same load; the arms take each place of a
    // round in turn. A warm-up round of the shell loop comes first and is not counted.
    void PairedRounds(std::vector<PairedArm>& arms, int rounds, const TwentyWavs& w) {
        // Warm-up: lame, the program and the files in the page cache.
        TwentyShell(w, false, 1);
        for (int round = 0; round < rounds; ++round) {
            std::printf("  round %d:", round + 1);
            for (std::size_t k = 0; k < arms.size(); ++k) {
                PairedArm& arm = arms[(k + static_cast<std::size_t>(round)) % arms.size()];
                const auto program = [&] {
                    arm.results.push_back(ProgramArm(
                        Q(arm.name), arm.executable, arm.usesStandIn ? w.standIn : w.realLame,
                        arm.settings, w.dir, w.files, w.watcher.get(), 300s, 5ms, false));
                };
                const auto shell = [&] {
                    arm.shells.push_back(TwentyShell(w, arm.usesStandIn, arm.settings.Slots()));
                };
                if (round % 2 == 0) {
                    shell();
                    program();
                } else {
                    program();
                    shell();
                }
                std::printf(" %s %s s (shell %s);", arm.name.c_str(),
                            Fixed(arm.results.back().wallS, 3).c_str(),
                            Fixed(arm.shells.back().wallS, 3).c_str());
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }

    static const PairedArm* FindArm(const std::vector<PairedArm>& arms, const std::string& name) {
        for (const PairedArm& a : arms) {
            if (a.name == name) {
                return &a;
            }
        }
        return nullptr;
    }

    // The shell anchors of one kind (encoder, and how many at once), whichever arm they ran
    // beside.
    static std::vector<ArmResult> ShellsOf(const std::vector<PairedArm>& arms, bool usesStandIn,
                                           int slots) {
        std::vector<ArmResult> all;
        for (const PairedArm& a : arms) {
            if (a.usesStandIn == usesStandIn && a.settings.Slots() == slots) {
                all.insert(all.end(), a.shells.begin(), a.shells.end());
            }
        }
        return all;
    }

    // Each round's `a` against its `b`, both ok: one ratio a round.
    static std::vector<double> RoundRatios(const std::vector<ArmResult>& a,
                                           const std::vector<ArmResult>& b) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i].ok && b[i].ok) {
                ratios.push_back(a[i].wallS / b[i].wallS);
            }
        }
        return ratios;
    }

    // Each program run against the shell anchor beside it.
    static Spread Paired(const PairedArm& a) { return Summarize(RoundRatios(a.results, a.shells)); }

    // What every paired case prints beside its table rows: times, paired ratios, pauses, the
    // drop's own cost, each run's length, the CPU of the program and of the X session.
    static void PrintPairedDetails(const std::vector<PairedArm>& arms) {
        const auto anchorName = [](bool usesStandIn, int slots) {
            return (slots <= 1 ? std::string("shell") : "xargs -P" + std::to_string(slots)) +
                   (usesStandIn ? ", stand-in" : ", lame");
        };
        // Each kind of anchor once, in the arms' order.
        std::vector<std::pair<bool, int>> anchors;
        for (const PairedArm& a : arms) {
            const std::pair<bool, int> kind{a.usesStandIn, a.settings.Slots()};
            if (std::find(anchors.begin(), anchors.end(), kind) == anchors.end()) {
                anchors.push_back(kind);
            }
        }
        std::sort(anchors.begin(), anchors.end());

        std::printf(
            "  drop (or shell start) to the end of the last output, s, median [min..max]:\n");
        for (const auto& [usesStandIn, slots] : anchors) {
            std::printf(
                "    %-28s %s\n", anchorName(usesStandIn, slots).c_str(),
                WithSpread(
                    Summarize(Collect(ShellsOf(arms, usesStandIn, slots), &ArmResult::wallS)), 3)
                    .c_str());
        }
        for (const PairedArm& a : arms) {
            std::printf("    %-28s %s\n", a.name.c_str(),
                        WithSpread(Summarize(Collect(a.results, &ArmResult::wallS)), 3).c_str());
        }
        std::printf("  each run against the shell anchor beside it, ratio, median [min..max]:\n");
        for (const PairedArm& a : arms) {
            std::printf("    %-28s %s (beside %s)\n", a.name.c_str(),
                        WithSpread(Paired(a), 3).c_str(),
                        anchorName(a.usesStandIn, a.settings.Slots()).c_str());
        }
        std::printf("  drop to \"batch ended\", s:\n");
        for (const PairedArm& a : arms) {
            std::printf(
                "    %-28s %s\n", a.name.c_str(),
                WithSpread(Summarize(Collect(a.results, &ArmResult::dropToIdleS)), 3).c_str());
        }
        std::printf(
            "  pause from one encoder's end to the start of the run that takes its place "
            "(stand-in):\n");
        for (const auto& [usesStandIn, slots] : anchors) {
            if (usesStandIn) {
                PrintPauses(anchorName(usesStandIn, slots).c_str(),
                            AllPauses(ShellsOf(arms, usesStandIn, slots)));
            }
        }
        for (const PairedArm& a : arms) {
            if (a.usesStandIn) {
                PrintPauses(a.name.c_str(), AllPauses(a.results));
            }
        }
        std::printf("  drop to the first encoder's start, ms:\n");
        for (const PairedArm& a : arms) {
            if (a.usesStandIn) {
                std::printf(
                    "    %-28s %s\n", a.name.c_str(),
                    WithSpread(Summarize(Collect(a.results, &ArmResult::firstStartMs)), 1).c_str());
            }
        }
        std::printf("  stand-in run time (lame inside), ms:\n");
        for (const auto& [usesStandIn, slots] : anchors) {
            if (usesStandIn) {
                std::printf(
                    "    %-28s %s\n", anchorName(usesStandIn, slots).c_str(),
                    WithSpread(Summarize(AllRuns(ShellsOf(arms, usesStandIn, slots))), 1).c_str());
            }
        }
        for (const PairedArm& a : arms) {
            if (a.usesStandIn) {
                std::printf("    %-28s %s\n", a.name.c_str(),
                            WithSpread(Summarize(AllRuns(a.results)), 1).c_str());
            }
        }
        std::printf(
            "  CPU used from the drop to the batch's end, ms, median: program / X server / "
            "window manager\n");
        for (const PairedArm& a : arms) {
            std::printf(
                "    %-28s %s / %s / %s\n", a.name.c_str(),
                Fixed(Summarize(Collect(a.results, &ArmResult::cpuProgramMs)).median, 0).c_str(),
                Fixed(Summarize(Collect(a.results, &ArmResult::cpuXMs)).median, 0).c_str(),
                Fixed(Summarize(Collect(a.results, &ArmResult::cpuWmMs)).median, 0).c_str());
        }
        std::printf("  CPU of the encoders, as their launcher counts its children's, ms:\n");
        for (const auto& [usesStandIn, slots] : anchors) {
            std::printf("    %-28s %s\n", anchorName(usesStandIn, slots).c_str(),
                        WithSpread(Summarize(Collect(ShellsOf(arms, usesStandIn, slots),
                                                     &ArmResult::cpuEncodersMs)),
                                   0)
                            .c_str());
        }
        for (const PairedArm& a : arms) {
            std::printf(
                "    %-28s %s\n", a.name.c_str(),
                WithSpread(Summarize(Collect(a.results, &ArmResult::cpuEncodersMs)), 0).c_str());
        }
    }

    // ---- 20 WAVs: wall time against the shell loop; the pause between runs ----

    void CaseBatch() {
        std::printf("== 20 three-second WAVs, --alt-preset fast standard, %d rounds\n",
                    options_.rounds);
        const TwentyWavs w = MakeTwentyWavs(QStringLiteral("batch"));
        const QString after = QStringLiteral(QUADDLE_EXECUTABLE);
        const ProgramSettings shown{};
        ProgramSettings minimised;
        minimised.minimized = true;
        std::vector<PairedArm> arms;
        arms.push_back({"after, lame", after, shown, false, {}, {}});
        arms.push_back({"after, lame, minimised", after, minimised, false, {}, {}});
        if (haveBefore_) {
            arms.push_back({"before, lame", options_.before, shown, false, {}, {}});
            arms.push_back({"before, lame, minimised", options_.before, minimised, false, {}, {}});
        }
        arms.push_back({"after, stand-in", after, shown, true, {}, {}});
        arms.push_back({"after, stand-in, minimised", after, minimised, true, {}, {}});
        if (haveBefore_) {
            arms.push_back({"before, stand-in", options_.before, shown, true, {}, {}});
        }
        PairedRounds(arms, options_.rounds, w);
        PrintPairedDetails(arms);

        const Spread shellWall = Summarize(Collect(ShellsOf(arms, false, 1), &ArmResult::wallS));
        for (const bool minimized : {false, true}) {
            const std::string suffix = minimized ? ", minimised" : "";
            const PairedArm& a = *FindArm(arms, "after, lame" + suffix);
            const Spread wall = Summarize(Collect(a.results, &ArmResult::wallS));
            const Spread pairs = Paired(a);
            std::string before = "-";
            if (const PairedArm* b = FindArm(arms, "before, lame" + suffix); b != nullptr) {
                before = Fixed(Summarize(Collect(b->results, &ArmResult::wallS)).median, 3) +
                         " (x" + Fixed(Paired(*b).median, 2) + ")";
            }
            rows_.push_back(
                {"20 WAVs drop to last output, s" + std::string(minimized ? " (console min.)" : ""),
                 WithSpread(wall, 3), before, "shell " + WithSpread(shellWall, 3),
                 Fixed(Ratio(wall.median, shellWall.median), 3) + "; paired " +
                     WithSpread(pairs, 3),
                 "ratio <= 1.02", Mark(pairs.median, 1.02)});
        }
        const Spread shellPause = Summarize(AllPauses(ShellsOf(arms, true, 1)));
        for (const bool minimized : {false, true}) {
            const std::string suffix = minimized ? ", minimised" : "";
            const Spread pause =
                Summarize(AllPauses(FindArm(arms, "after, stand-in" + suffix)->results));
            std::string before = "-";
            if (const PairedArm* b = FindArm(arms, "before, stand-in" + suffix); b != nullptr) {
                before = Fixed(Summarize(AllPauses(b->results)).median, 3);
            }
            rows_.push_back(
                {std::string(minimized ? "pause, console minimised, ms"
                                       : "pause end to next start, ms"),
                 Fixed(pause.median, 3) + " (p90 " + Fixed(pause.p90, 2) + ")", before,
                 "shell " + Fixed(shellPause.median, 3) + " (p90 " + Fixed(shellPause.p90, 2) + ")",
                 Fixed(Ratio(pause.median, shellPause.median), 2), "median <= 1 ms",
                 Mark(pause.median, 1.0)});
        }
    }

    // ---- 20 WAVs with runs side by side: 2 at once beside xargs -P2, 1 beside the loop ----

    void CaseAtOnce() {
        std::printf(
            "== 20 three-second WAVs, --alt-preset fast standard, RunsAtOnce=2 beside xargs -P2 "
            "and RunsAtOnce=1 beside the shell loop, %d rounds\n",
            options_.atOnceRounds);
        const TwentyWavs w = MakeTwentyWavs(QStringLiteral("atonce"));
        const QString after = QStringLiteral(QUADDLE_EXECUTABLE);
        ProgramSettings two, one;
        two.runsAtOnce = 2;
        one.runsAtOnce = 1;
        std::vector<PairedArm> arms;
        arms.push_back({"2 at once, lame", after, two, false, {}, {}});
        arms.push_back({"1 at a time, lame", after, one, false, {}, {}});
        // The stand-in runs lame too and stamps each run: the pauses and each run's length.
        arms.push_back({"2 at once, stand-in", after, two, true, {}, {}});
        arms.push_back({"1 at a time, stand-in", after, one, true, {}, {}});
        PairedRounds(arms, options_.atOnceRounds, w);
        PrintPairedDetails(arms);

        const PairedArm& twoLame = *FindArm(arms, "2 at once, lame");
        const PairedArm& oneLame = *FindArm(arms, "1 at a time, lame");
        // Both anchors of one round, and both program arms, against each other: what running two
        // at once gains on this machine.
        const Spread xargsToLoop = Summarize(RoundRatios(twoLame.shells, oneLame.shells));
        const Spread twoToOne = Summarize(RoundRatios(twoLame.results, oneLame.results));
        std::printf("  2 at once against 1 at a time, the same round, ratio:\n");
        std::printf("    %-28s %s\n", "xargs -P2 / shell loop", WithSpread(xargsToLoop, 3).c_str());
        std::printf("    %-28s %s\n", "program, 2 / 1", WithSpread(twoToOne, 3).c_str());

        for (const PairedArm* a : {&twoLame, &oneLame}) {
            const bool both = a == &twoLame;
            const Spread wall = Summarize(Collect(a->results, &ArmResult::wallS));
            const Spread anchor = Summarize(Collect(a->shells, &ArmResult::wallS));
            const Spread pairs = Paired(*a);
            rows_.push_back(
                {std::string(both ? "20 WAVs, 2 at once: drop to last output, s"
                                  : "20 WAVs, 1 at a time: drop to last output, s"),
                 WithSpread(wall, 3), "-", (both ? "xargs -P2 " : "shell ") + WithSpread(anchor, 3),
                 Fixed(Ratio(wall.median, anchor.median), 3) + "; paired " + WithSpread(pairs, 3),
                 "ratio <= 1.05", Mark(pairs.median, 1.05)});
        }
        rows_.push_back({"20 WAVs: xargs -P2 / shell loop", WithSpread(xargsToLoop, 3), "-", "-",
                         "program 2 / 1: " + WithSpread(twoToOne, 3),
                         "(info; near 1/" +
                             std::to_string(std::max(1U, std::thread::hardware_concurrency())) +
                             " at best)",
                         ""});
        const Spread shellPause = Summarize(AllPauses(ShellsOf(arms, true, 1)));
        const Spread pause = Summarize(AllPauses(FindArm(arms, "1 at a time, stand-in")->results));
        rows_.push_back(
            {"pause, 1 at a time, ms",
             Fixed(pause.median, 3) + " (p90 " + Fixed(pause.p90, 2) + ")", "-",
             "shell " + Fixed(shellPause.median, 3) + " (p90 " + Fixed(shellPause.p90, 2) + ")",
             Fixed(Ratio(pause.median, shellPause.median), 2), "median <= 1 ms",
             Mark(pause.median, 1.0)});
        const Spread xargsPause = Summarize(AllPauses(ShellsOf(arms, true, 2)));
        const Spread refill = Summarize(AllPauses(FindArm(arms, "2 at once, stand-in")->results));
        rows_.push_back(
            {"pause, 2 at once: end to the next start, ms",
             Fixed(refill.median, 3) + " (p90 " + Fixed(refill.p90, 2) + ")", "-",
             "xargs -P2 " + Fixed(xargsPause.median, 3) + " (p90 " + Fixed(xargsPause.p90, 2) + ")",
             Fixed(Ratio(refill.median, xargsPause.median), 2), "(info)", ""});
    }

    // ---- 10,000 files, an encoder that ends at once ----

    void CaseMany() {
        const int count = options_.files;
        std::printf(
            "== %d files (44-byte WAVs), a stand-in that writes one MP3 frame and ends, "
            "%d rounds\n",
            count, options_.manyRounds);
        const QString dir = root_ + QStringLiteral("/many");
        const QStringList files = MakeWavs(dir, count, 0.0, "f");
        const QString log = root_ + QStringLiteral("/many-stand-in.log");
        const Encoder standIn{StandIn(), QStringLiteral("mp3"), log, {}};
        const Millis timeout = std::chrono::minutes(40);
        const QString after = QStringLiteral(QUADDLE_EXECUTABLE);

        // The old program's trace has no count of console windows.
        const auto printRound = [count](int round, const char* name, const ArmResult& a) {
            const std::string consoles = name == std::string_view("after")
                                             ? ", consoles alive " + std::to_string(a.consoles)
                                             : std::string();
            std::printf(
                "  round %d: %s %s s (drop to idle %s s), RSS %s -> peak %s -> %s -> %s MiB "
                "settled%s; CPU per file: program %s ms, X server %s ms, window manager %s ms, "
                "encoders %s ms\n",
                round + 1, name, Fixed(a.wallS, 2).c_str(), Fixed(a.dropToIdleS, 2).c_str(),
                Fixed(Mib(a.rssBeforeKiB), 1).c_str(), Fixed(Mib(a.hwmKiB), 1).c_str(),
                Fixed(Mib(a.rssAfterKiB), 1).c_str(), Fixed(Mib(a.rssSettledKiB), 1).c_str(),
                consoles.c_str(), Fixed(a.cpuProgramMs / count, 3).c_str(),
                Fixed(a.cpuXMs / count, 3).c_str(), Fixed(a.cpuWmMs / count, 3).c_str(),
                Fixed(a.cpuEncodersMs / count, 3).c_str());
        };
        std::vector<ArmResult> shell, afterArms, beforeArms;
        for (int round = 0; round < options_.manyRounds; ++round) {
            std::vector<int> order{0, 1, 2};
            if (round % 2 == 1) {
                std::reverse(order.begin(), order.end());
            }
            for (const int arm : order) {
                if (arm == 0) {
                    shell.push_back(ShellArm(dir, StandIn(), standIn, count, nullptr, timeout));
                    std::printf("  round %d: shell %s s; CPU per file: encoders %s ms\n", round + 1,
                                Fixed(shell.back().wallS, 2).c_str(),
                                Fixed(shell.back().cpuEncodersMs / count, 3).c_str());
                } else if (arm == 1) {
                    afterArms.push_back(ProgramArm(QStringLiteral("many-after"), after, standIn,
                                                   ProgramSettings{}, dir, files, nullptr, timeout,
                                                   50ms, true));
                    printRound(round, "after", afterArms.back());
                } else if (haveBefore_) {
                    beforeArms.push_back(ProgramArm(QStringLiteral("many-before"), options_.before,
                                                    standIn, ProgramSettings{}, dir, files, nullptr,
                                                    timeout, 50ms, true));
                    printRound(round, "before", beforeArms.back());
                }
                std::fflush(stdout);
            }
        }
        RemoveOutputs(dir);

        std::printf("  pause from one run's end to the next one's start:\n");
        PrintPauses("shell", AllPauses(shell));
        PrintPauses("after", AllPauses(afterArms));
        if (haveBefore_) {
            PrintPauses("before", AllPauses(beforeArms));
        }
        const Spread shellWall = Summarize(Collect(shell, &ArmResult::wallS));
        const Spread afterWall = Summarize(Collect(afterArms, &ArmResult::wallS));
        const Spread beforeWall = Summarize(Collect(beforeArms, &ArmResult::wallS));
        std::vector<double> hwm, drift, beforeHwm, beforeDrift;
        for (const ArmResult& a : afterArms) {
            hwm.push_back(Mib(a.hwmKiB));
            drift.push_back(Mib(a.rssAfterKiB) - Mib(a.rssBeforeKiB));
        }
        for (const ArmResult& a : beforeArms) {
            beforeHwm.push_back(Mib(a.hwmKiB));
            beforeDrift.push_back(Mib(a.rssAfterKiB) - Mib(a.rssBeforeKiB));
        }
        const Spread peak = Summarize(hwm);
        const Spread grown = Summarize(drift);
        const std::string many = std::to_string(count);
        rows_.push_back({many + " files: peak RSS, MiB", WithSpread(peak, 1),
                         haveBefore_ ? WithSpread(Summarize(beforeHwm), 1) : "-", "-", "-",
                         "<= 80 MB", Mark(peak.max, 80.0 * 1e6 / 1048576.0)});
        rows_.push_back({many + " files: RSS after - before, MiB", WithSpread(grown, 1),
                         haveBefore_ ? WithSpread(Summarize(beforeDrift), 1) : "-", "-", "-",
                         "<= 5 MB", Mark(grown.max, 5.0 * 1e6 / 1048576.0)});
        const double ratio = Ratio(afterWall.median, shellWall.median);
        rows_.push_back(
            {many + " files: time to last output, s", WithSpread(afterWall, 2),
             haveBefore_ ? WithSpread(beforeWall, 2) : "-", "shell " + WithSpread(shellWall, 2),
             Fixed(ratio, 2) +
                 (haveBefore_
                      ? " (bef. " + Fixed(Ratio(beforeWall.median, shellWall.median), 2) + ")"
                      : ""),
             "ratio <= 2", Mark(ratio, 2.0)});
        const Spread afterPause = Summarize(AllPauses(afterArms));
        const Spread shellPause = Summarize(AllPauses(shell));
        rows_.push_back({many + " files: pause, ms",
                         Fixed(afterPause.median, 3) + " (p90 " + Fixed(afterPause.p90, 2) + ")",
                         haveBefore_ ? Fixed(Summarize(AllPauses(beforeArms)).median, 3) : "-",
                         "shell " + Fixed(shellPause.median, 3),
                         Fixed(Ratio(afterPause.median, shellPause.median), 2), "(info)", ""});
    }

    // ---- One encoder that floods its output, or redraws its progress line very often ----

    void CaseStream(bool progress) {
        const char* mode = progress ? "progress" : "flood";
        if (progress) {
            std::printf("== %ld progress updates ended by \"\\r\" (one write each), %d rounds\n",
                        options_.updates, options_.streamRounds);
        } else {
            std::printf("== %.0f MB of lines through stdio, %d rounds\n",
                        static_cast<double>(options_.floodBytes) / 1e6, options_.streamRounds);
        }
        const QString dir = root_ + QStringLiteral("/") + QLatin1String(mode);
        const QStringList files = MakeWavs(dir, 1, 0.0, "stream");
        const QString log = root_ + QStringLiteral("/%1.log").arg(QLatin1String(mode));
        const Encoder standIn{
            StandIn(),
            QLatin1String(mode),
            log,
            {{QStringLiteral("QUADDLE_BENCH_BYTES"), QString::number(options_.floodBytes)},
             {QStringLiteral("QUADDLE_BENCH_UPDATES"), QString::number(options_.updates)}}};

        QProcessEnvironment env = x_.clientEnvironment(NewFolder(QStringLiteral("null-home")));
        standIn.AddTo(env);
        // The same stand-in with its output going nowhere.
        // The same stand-in with its output going nowhere, or into a pipe that `cat` drains: what
        // any reader of a pipe costs the writer, whoever the reader is.
        const auto shellRun = [&](const QString& redirect) {
            QFile::remove(log);
            RemoveOutputs(dir);
            e2e::ChildProcess run(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$0\" --alt-preset fast standard \"$1\" \"$2\" ") + redirect,
                 StandIn(), files.front(), dir + QStringLiteral("/stream.mp3")},
                env, e2e::ChildProcess::Options{dir, -1});
            WaitFor([&] { return !run.running(); }, std::chrono::minutes(10), 10ms);
            const std::vector<StandInRun> runs = ReadRuns(log);
            return runs.empty() ? kNone
                                : static_cast<double>(runs.back().end - runs.back().start) / 1e6;
        };
        const auto nullRun = [&] { return shellRun(QStringLiteral(">/dev/null 2>&1")); };
        const auto catRun = [&] { return shellRun(QStringLiteral("2>&1 | cat >/dev/null")); };

        std::vector<double> nullMs, catMs, programMs;
        long hwm = -1, rssBefore = -1, rssAfter = -1;
        {
            // One program for every round: its peak is the peak over all of them.
            Program program(x_, NewFolder(QLatin1String(mode)), QStringLiteral(QUADDLE_EXECUTABLE),
                            standIn, ProgramSettings{});
            rssBefore = program.RssKiB();
            for (int round = 0; round < options_.streamRounds; ++round) {
                const auto programRun = [&] {
                    QFile::remove(log);
                    RemoveOutputs(dir);
                    const auto batch = program.DropBatch(files, std::chrono::minutes(10), 20ms);
                    if (!batch || batch->ended == 0) {
                        return kNone;
                    }
                    const std::vector<StandInRun> runs = ReadRuns(log);
                    return runs.empty()
                               ? kNone
                               : static_cast<double>(runs.back().end - runs.back().start) / 1e6;
                };
                if (round % 2 == 0) {
                    nullMs.push_back(nullRun());
                    programMs.push_back(programRun());
                    catMs.push_back(catRun());
                } else {
                    catMs.push_back(catRun());
                    programMs.push_back(programRun());
                    nullMs.push_back(nullRun());
                }
                std::printf(
                    "  round %d: to /dev/null %s ms, into a pipe to cat %s ms, under the "
                    "program %s ms\n",
                    round + 1, Fixed(nullMs.back(), 1).c_str(), Fixed(catMs.back(), 1).c_str(),
                    Fixed(programMs.back(), 1).c_str());
                std::fflush(stdout);
            }
            hwm = program.HwmKiB();
            rssAfter = program.RssKiB();
            std::printf("  program RSS: %s MiB before, peak %s MiB, %s MiB after\n",
                        Fixed(Mib(rssBefore), 1).c_str(), Fixed(Mib(hwm), 1).c_str(),
                        Fixed(Mib(rssAfter), 1).c_str());
        }
        RemoveOutputs(dir);
        const Spread under = Summarize(programMs);
        const Spread alone = Summarize(nullMs);
        const double ratio = Ratio(under.median, alone.median);
        const std::string name =
            progress ? std::to_string(options_.updates) + " progress updates"
                     : Fixed(static_cast<double>(options_.floodBytes) / 1e6, 0) + " MB of lines";
        rows_.push_back({name + ": peak RSS, MiB", Fixed(Mib(hwm), 1), "-", "-", "-", "<= 80 MB",
                         Mark(Mib(hwm), 80.0 * 1e6 / 1048576.0)});
        rows_.push_back({name + ": encoder run, ms", WithSpread(under, 0), "-",
                         "/dev/null " + WithSpread(alone, 0), Fixed(ratio, 2), "ratio <= 1.1",
                         Mark(ratio, 1.1)});
        const Spread piped = Summarize(catMs);
        rows_.push_back({name + ": same, pipe to cat", WithSpread(under, 0), "-",
                         "| cat " + WithSpread(piped, 0),
                         Fixed(Ratio(under.median, piped.median), 2), "(info)", ""});
    }

    // ---- 10,000 files, four runs at once ----

    void CaseManyAtOnce() {
        constexpr int kSlots = 4;
        const int count = options_.files;
        std::printf(
            "== %d files (44-byte WAVs), a stand-in that writes one MP3 frame and ends, "
            "RunsAtOnce=%d, %d rounds\n",
            count, kSlots, options_.manyRounds);
        const QString dir = root_ + QStringLiteral("/many4");
        const QStringList files = MakeWavs(dir, count, 0.0, "f");
        const QString log = root_ + QStringLiteral("/many4-stand-in.log");
        const Encoder standIn{StandIn(), QStringLiteral("mp3"), log, {}};
        const Millis timeout = std::chrono::minutes(40);
        ProgramSettings four;
        four.runsAtOnce = kSlots;

        std::vector<ArmResult> shell, xargs, program;
        for (int round = 0; round < options_.manyRounds; ++round) {
            std::vector<int> order{0, 1, 2};
            if (round % 2 == 1) {
                std::reverse(order.begin(), order.end());
            }
            for (const int arm : order) {
                if (arm == 0) {
                    shell.push_back(ShellArm(dir, StandIn(), standIn, count, nullptr, timeout));
                    std::printf("  round %d: shell loop %s s\n", round + 1,
                                Fixed(shell.back().wallS, 2).c_str());
                } else if (arm == 1) {
                    xargs.push_back(
                        ShellArm(dir, StandIn(), standIn, count, nullptr, timeout, kSlots));
                    std::printf("  round %d: xargs -P%d %s s\n", round + 1, kSlots,
                                Fixed(xargs.back().wallS, 2).c_str());
                } else {
                    program.push_back(ProgramArm(QStringLiteral("many4"),
                                                 QStringLiteral(QUADDLE_EXECUTABLE), standIn, four,
                                                 dir, files, nullptr, timeout, 50ms, true));
                    const ArmResult& a = program.back();
                    std::printf(
                        "  round %d: program %s s (drop to idle %s s), RSS %s -> peak %s -> %s "
                        "-> %s MiB settled, consoles alive %d; CPU per file: program %s ms, X "
                        "server %s ms, window manager %s ms\n",
                        round + 1, Fixed(a.wallS, 2).c_str(), Fixed(a.dropToIdleS, 2).c_str(),
                        Fixed(Mib(a.rssBeforeKiB), 1).c_str(), Fixed(Mib(a.hwmKiB), 1).c_str(),
                        Fixed(Mib(a.rssAfterKiB), 1).c_str(),
                        Fixed(Mib(a.rssSettledKiB), 1).c_str(), a.consoles,
                        Fixed(a.cpuProgramMs / count, 3).c_str(),
                        Fixed(a.cpuXMs / count, 3).c_str(), Fixed(a.cpuWmMs / count, 3).c_str());
                }
                std::fflush(stdout);
            }
        }
        RemoveOutputs(dir);

        // Runs this short end before the next ones have been started, so with four at once the
        // time per file says more than a pause from one run's end to the next start.
        std::printf("  time per file (drop or shell start to the last run's end / files), ms:\n");
        for (const auto& [name, arms] :
             {std::pair{"shell loop", &shell}, std::pair{"xargs -P4", &xargs},
              std::pair{"program, 4 at once", &program}}) {
            std::vector<double> perFile;
            for (const double wall : Collect(*arms, &ArmResult::wallS)) {
                perFile.push_back(wall * 1000 / count);
            }
            std::printf("    %-34s %s\n", name, WithSpread(Summarize(perFile), 3).c_str());
        }
        std::printf(
            "  CPU of the encoders per file, as their launcher counts its children's, ms:\n");
        for (const auto& [name, arms] :
             {std::pair{"shell loop", &shell}, std::pair{"xargs -P4", &xargs},
              std::pair{"program, 4 at once", &program}}) {
            std::vector<double> perFile;
            for (const double cpu : Collect(*arms, &ArmResult::cpuEncodersMs)) {
                perFile.push_back(cpu / count);
            }
            std::printf("    %-34s %s\n", name, WithSpread(Summarize(perFile), 3).c_str());
        }
        std::printf("  pause from one run's end to the next one's start (shell loop):\n");
        PrintPauses("shell loop", AllPauses(shell));
        std::printf("  stand-in run time, ms:\n");
        std::printf("    %-34s %s\n", "shell loop",
                    WithSpread(Summarize(AllRuns(shell)), 3).c_str());
        std::printf("    %-34s %s\n", "xargs -P4",
                    WithSpread(Summarize(AllRuns(xargs)), 3).c_str());
        std::printf("    %-34s %s\n", "program, 4 at once",
                    WithSpread(Summarize(AllRuns(program)), 3).c_str());

        std::vector<double> hwm, drift;
        for (const ArmResult& a : program) {
            hwm.push_back(Mib(a.hwmKiB));
            drift.push_back(Mib(a.rssAfterKiB) - Mib(a.rssBeforeKiB));
        }
        const Spread peak = Summarize(hwm);
        const Spread shellWall = Summarize(Collect(shell, &ArmResult::wallS));
        const Spread xargsWall = Summarize(Collect(xargs, &ArmResult::wallS));
        const Spread wall = Summarize(Collect(program, &ArmResult::wallS));
        const std::string many = std::to_string(count) + " files, 4 at once";
        rows_.push_back({many + ": peak RSS, MiB", WithSpread(peak, 1), "-", "-", "-", "<= 80 MB",
                         Mark(peak.max, 80.0 * 1e6 / 1048576.0)});
        rows_.push_back({many + ": RSS after - before, MiB", WithSpread(Summarize(drift), 1), "-",
                         "-", "-", "(info)", ""});
        rows_.push_back(
            {many + ": time to last output, s", WithSpread(wall, 2), "-",
             "shell " + WithSpread(shellWall, 2) + "; xargs -P4 " + WithSpread(xargsWall, 2),
             Fixed(Ratio(wall.median, shellWall.median), 2) + "; to xargs " +
                 Fixed(Ratio(wall.median, xargsWall.median), 2),
             "(info)", ""});
        rows_.push_back({many + ": time per file, ms", Fixed(wall.median * 1000 / count, 3), "-",
                         "shell " + Fixed(shellWall.median * 1000 / count, 3) + "; xargs -P4 " +
                             Fixed(xargsWall.median * 1000 / count, 3),
                         "-", "(info)", ""});
    }

    // ---- Four encoders at once, each redrawing its progress line very often ----

    static std::string JoinMs(const std::vector<double>& values) {
        if (values.empty()) {
            return "-";
        }
        std::string text;
        for (const double v : values) {
            if (!text.empty()) {
                text += ' ';
            }
            text += Fixed(v, 0);
        }
        return text;
    }

    // The program's runs against the anchor's, fastest with fastest up to slowest with slowest:
    // one ratio for each run, however the runs of either side happened to share the cores.
    static std::vector<double> RankedRatios(std::vector<double> runs, std::vector<double> anchor) {
        std::vector<double> ratios;
        if (runs.empty() || runs.size() != anchor.size()) {
            return ratios;
        }
        std::sort(runs.begin(), runs.end());
        std::sort(anchor.begin(), anchor.end());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ratios.push_back(runs[i] / anchor[i]);
        }
        return ratios;
    }

    void CaseProgressAtOnce() {
        constexpr std::size_t kSlots = 4;
        std::printf(
            "== %zu runs at once (RunsAtOnce=%zu), each writing %ld progress updates ended by "
            "\"\\r\" (one write each), %d rounds\n",
            kSlots, kSlots, options_.updates, options_.streamRounds);
        const QString dir = root_ + QStringLiteral("/progress4");
        const QStringList files = MakeWavs(dir, static_cast<int>(kSlots), 0.0, "stream");
        const QString log = root_ + QStringLiteral("/progress4.log");
        const Encoder standIn{
            StandIn(),
            QStringLiteral("progress"),
            log,
            {{QStringLiteral("QUADDLE_BENCH_UPDATES"), QString::number(options_.updates)}}};

        QProcessEnvironment env = x_.clientEnvironment(NewFolder(QStringLiteral("progress4-home")));
        standIn.AddTo(env);
        // The same four runs started together from the shell, each writing into a pipe that a
        // `cat` of its own drains, or to /dev/null.
        const auto shellRun = [&](const QString& redirect) {
            QFile::remove(log);
            RemoveOutputs(dir);
            e2e::ChildProcess run(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("for f in \"$1\"/*.wav; do \"$0\" --alt-preset "
                                                  "fast standard \"$f\" \"${f%.wav}.mp3\" ") +
                                       redirect + QStringLiteral(" & done; wait"),
                                   StandIn(), dir},
                                  env, e2e::ChildProcess::Options{dir, -1});
            WaitFor([&] { return !run.running(); }, std::chrono::minutes(10), 10ms);
            const std::vector<StandInRun> runs = ReadRuns(log);
            return runs.size() == kSlots ? RunLengths(runs) : std::vector<double>{};
        };
        const auto nullRun = [&] { return shellRun(QStringLiteral(">/dev/null 2>&1")); };
        const auto catRun = [&] { return shellRun(QStringLiteral("2>&1 | cat >/dev/null")); };

        std::vector<double> nullMs, catMs, programMs, worst, nullWorst, cpuProgram, cpuX;
        long hwm = -1, rssBefore = -1, rssAfter = -1;
        {
            // One program for every round: its peak is the peak over all of them.
            ProgramSettings four;
            four.runsAtOnce = static_cast<int>(kSlots);
            Program program(x_, NewFolder(QStringLiteral("progress4")),
                            QStringLiteral(QUADDLE_EXECUTABLE), standIn, four);
            rssBefore = program.RssKiB();
            const auto programRun = [&] {
                QFile::remove(log);
                RemoveOutputs(dir);
                double program0 = kNone, x0 = kNone;
                const auto batch =
                    program.DropBatch(files, std::chrono::minutes(10), 20ms, {}, [&] {
                        program0 = CpuMs(program.Pid());
                        x0 = CpuMs(xPid_);
                    });
                cpuProgram.push_back(CpuMs(program.Pid()) - program0);
                cpuX.push_back(CpuMs(xPid_) - x0);
                if (!batch || batch->ended == 0) {
                    return std::vector<double>{};
                }
                const std::vector<StandInRun> runs = ReadRuns(log);
                return runs.size() == kSlots ? RunLengths(runs) : std::vector<double>{};
            };
            for (int round = 0; round < options_.streamRounds; ++round) {
                std::vector<double> toNull, toCat, under;
                if (round % 2 == 0) {
                    toNull = nullRun();
                    under = programRun();
                    toCat = catRun();
                } else {
                    toCat = catRun();
                    under = programRun();
                    toNull = nullRun();
                }
                nullMs.insert(nullMs.end(), toNull.begin(), toNull.end());
                catMs.insert(catMs.end(), toCat.begin(), toCat.end());
                programMs.insert(programMs.end(), under.begin(), under.end());
                const std::vector<double> ratios = RankedRatios(under, toCat);
                const std::vector<double> nullRatios = RankedRatios(under, toNull);
                if (!ratios.empty()) {
                    worst.push_back(*std::max_element(ratios.begin(), ratios.end()));
                }
                if (!nullRatios.empty()) {
                    nullWorst.push_back(*std::max_element(nullRatios.begin(), nullRatios.end()));
                }
                std::printf(
                    "  round %d, each run in ms: to /dev/null %s; into pipes to cat %s; under the "
                    "program %s; worst ratio to cat %s (CPU: program %s ms, X server %s ms)\n",
                    round + 1, JoinMs(toNull).c_str(), JoinMs(toCat).c_str(), JoinMs(under).c_str(),
                    ratios.empty() ? "-" : Fixed(worst.back(), 3).c_str(),
                    Fixed(cpuProgram.back(), 0).c_str(), Fixed(cpuX.back(), 0).c_str());
                std::fflush(stdout);
            }
            hwm = program.HwmKiB();
            rssAfter = program.RssKiB();
            std::printf("  program RSS: %s MiB before, peak %s MiB, %s MiB after\n",
                        Fixed(Mib(rssBefore), 1).c_str(), Fixed(Mib(hwm), 1).c_str(),
                        Fixed(Mib(rssAfter), 1).c_str());
        }
        RemoveOutputs(dir);
        const Spread under = Summarize(programMs);
        const Spread piped = Summarize(catMs);
        const Spread alone = Summarize(nullMs);
        const Spread worstToCat = Summarize(worst);
        std::printf("  each run, ms, median [min..max]: /dev/null %s; cat %s; program %s\n",
                    WithSpread(alone, 0).c_str(), WithSpread(piped, 0).c_str(),
                    WithSpread(under, 0).c_str());
        std::printf(
            "  slowest run's ratio in each round (ranked pairs): to cat %s; to /dev/null %s\n",
            WithSpread(worstToCat, 3).c_str(), WithSpread(Summarize(nullWorst), 3).c_str());
        const std::string name =
            std::to_string(kSlots) + " x " + std::to_string(options_.updates) + " updates at once";
        rows_.push_back({name + ": peak RSS, MiB", Fixed(Mib(hwm), 1), "-", "-", "-", "<= 80 MB",
                         Mark(Mib(hwm), 80.0 * 1e6 / 1048576.0)});
        rows_.push_back({name + ": encoder run, ms", WithSpread(under, 0), "-",
                         "| cat " + WithSpread(piped, 0), "worst " + WithSpread(worstToCat, 3),
                         "worst <= 1.10", Mark(worstToCat.median, 1.10)});
        rows_.push_back({name + ": same, /dev/null", WithSpread(under, 0), "-",
                         "/dev/null " + WithSpread(alone, 0),
                         Fixed(Ratio(under.median, alone.median), 2), "(info)", ""});
    }

    // ---- A folder of many files ----

    // A folder dropped whole: how soon the first run starts, beside listing the same files in a
    // shell and sorting them.
    void CaseFolder() {
        const int count = options_.files;
        std::printf(
            "== a folder of %d files dropped whole, a stand-in that writes one MP3 frame, "
            "%d rounds\n",
            count, options_.manyRounds);
        const QString dir = root_ + QStringLiteral("/folder");
        MakeWavs(dir, count, 0.0, "f");
        const QString log = root_ + QStringLiteral("/folder-stand-in.log");
        const Encoder standIn{StandIn(), QStringLiteral("mp3"), log, {}};
        const Millis timeout = std::chrono::minutes(40);
        std::vector<double> listing, firstStart;
        for (int round = 0; round < options_.manyRounds; ++round) {
            const QProcessEnvironment env =
                x_.clientEnvironment(NewFolder(QStringLiteral("folder-shell-home")));
            const std::int64_t start = NowNs();
            e2e::ChildProcess shell(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("find \"$1\" -name '*.wav' | sort >/dev/null"),
                                     QStringLiteral("sh"), dir},
                                    env, e2e::ChildProcess::Options{dir, -1});
            WaitFor([&] { return !shell.running(); }, timeout, 1ms);
            listing.push_back(static_cast<double>(NowNs() - start) / 1e6);
            const ArmResult r =
                ProgramArm(QStringLiteral("folder"), QStringLiteral(QUADDLE_EXECUTABLE), standIn,
                           ProgramSettings{}, dir, {dir}, nullptr, timeout, 50ms, false);
            firstStart.push_back(r.firstStartMs);
            std::printf(
                "  round %d: find | sort %s ms; drop to the first run's start %s ms, "
                "%d runs\n",
                round + 1, Fixed(listing.back(), 1).c_str(), Fixed(firstStart.back(), 1).c_str(),
                r.runs);
        }
        RemoveOutputs(dir);
        const Spread shell = Summarize(listing);
        const Spread first = Summarize(firstStart);
        rows_.push_back({"folder of " + std::to_string(count) + " files: drop to first run, ms",
                         WithSpread(first, 1), "-", "find | sort " + WithSpread(shell, 1),
                         Fixed(Ratio(first.median, shell.median), 2), "<= 100 ms",
                         Mark(first.max, 100.0)});
    }

    // ---- Failing runs ----

    void CaseFailures() {
        const int count = options_.failures;
        std::printf("== %d failing runs (the stand-in prints a few lines and ends with status 1)\n",
                    count);
        const QString dir = root_ + QStringLiteral("/failures");
        const QStringList files = MakeWavs(dir, count, 0.0, "bad");
        const QString log = root_ + QStringLiteral("/failures.log");
        const Encoder standIn{StandIn(), QStringLiteral("fail"), log, {}};
        const ArmResult a = ProgramArm(
            QStringLiteral("failures"), QStringLiteral(QUADDLE_EXECUTABLE), standIn,
            ProgramSettings{}, dir, files, nullptr, std::chrono::minutes(20), 50ms, true);
        std::printf(
            "  %d runs in %s s (drop to idle %s s); RSS %s MiB before, peak %s MiB, %s MiB "
            "after, %s MiB settled; consoles alive %d; files skipped %d\n",
            a.runs, Fixed(a.wallS, 2).c_str(), Fixed(a.dropToIdleS, 2).c_str(),
            Fixed(Mib(a.rssBeforeKiB), 1).c_str(), Fixed(Mib(a.hwmKiB), 1).c_str(),
            Fixed(Mib(a.rssAfterKiB), 1).c_str(), Fixed(Mib(a.rssSettledKiB), 1).c_str(),
            a.consoles, a.problems);
        std::printf(
            "  CPU from the drop to the batch's end: program %s ms, X server %s ms, window "
            "manager %s ms\n",
            Fixed(a.cpuProgramMs, 0).c_str(), Fixed(a.cpuXMs, 0).c_str(),
            Fixed(a.cpuWmMs, 0).c_str());
        PrintPauses("pause", a.pausesMs);
        rows_.push_back({std::to_string(count) + " failing runs: peak RSS, MiB",
                         Fixed(Mib(a.hwmKiB), 1), "-", "-", "-", "<= 100 MB",
                         Mark(Mib(a.hwmKiB), 100.0 * 1e6 / 1048576.0)});
    }

    void PrintTable() const {
        std::printf("== Summary (load average now: %s)\n", Load().c_str());
        const Row header{"figure", "after", "before", "anchor", "ratio", "goal", "mark"};
        std::vector<std::size_t> widths(7, 0);
        const auto cells = [](const Row& r) {
            return std::vector<const std::string*>{&r.figure, &r.after, &r.before, &r.anchor,
                                                   &r.ratio,  &r.goal,  &r.mark};
        };
        for (const Row* r : {&header}) {
            const auto c = cells(*r);
            for (std::size_t i = 0; i < c.size(); ++i) {
                widths[i] = std::max(widths[i], c[i]->size());
            }
        }
        for (const Row& r : rows_) {
            const auto c = cells(r);
            for (std::size_t i = 0; i < c.size(); ++i) {
                widths[i] = std::max(widths[i], c[i]->size());
            }
        }
        const auto print = [&](const Row& r) {
            const auto c = cells(r);
            std::string line;
            for (std::size_t i = 0; i < c.size(); ++i) {
                line += (i == 0 ? "" : " | ") + *c[i] + std::string(widths[i] - c[i]->size(), ' ');
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            std::printf("%s\n", line.c_str());
        };
        print(header);
        print(Row{std::string(widths[0], '-'), std::string(widths[1], '-'),
                  std::string(widths[2], '-'), std::string(widths[3], '-'),
                  std::string(widths[4], '-'), std::string(widths[5], '-'),
                  std::string(widths[6], '-')});
        for (const Row& r : rows_) {
            print(r);
        }
        std::printf("Times: median [min..max] over rounds; MB = 10^6 bytes, MiB = 2^20 bytes.\n");
    }

    const Options& options_;
    e2e::XSession& x_;
    QString root_;
    bool haveBefore_ = false;
    pid_t xPid_ = -1;
    pid_t wmPid_ = -1;
    int serial_ = 0;
    std::vector<Row> rows_;
};

int Usage(const char* self) {
    std::fprintf(
        stderr,
        "usage: %s [--cases batch,many,flood,progress,failures,folder,atonce,many4,progress4]\n"
        "          [--rounds N] [--atonce-rounds N] [--files N] [--many-rounds N]\n"
        "          [--stream-rounds N] [--failures N] [--flood-mb N] [--updates N]\n"
        "          [--before PATH | --no-before]\n",
        self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Encoders that outlive the program under test become ours, so that they are ended too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    QCoreApplication app(argc, argv);
    // Progress shows as it comes, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-before") {
            options.before.clear();
        } else if (!hasValue) {
            return Usage(argv[0]);
        } else if (arg == "--cases") {
            options.cases = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
        } else if (arg == "--before") {
            options.before = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--rounds") {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--atonce-rounds") {
            options.atOnceRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--files") {
            options.files = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--many-rounds") {
            options.manyRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--stream-rounds") {
            options.streamRounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--failures") {
            options.failures = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--flood-mb") {
            options.floodBytes = std::max(1L, std::atol(argv[++i])) * 1000 * 1000;
        } else if (arg == "--updates") {
            options.updates = std::max(1L, std::atol(argv[++i]));
        } else {
            return Usage(argv[0]);
        }
    }

    int status = 0;
    try {
        QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quaddle-bench-XXXXXX"));
        if (!root.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        e2e::XSession x;
        Bench bench(options, x, root.path());
        bench.Run();
    } catch (const Interrupted&) {
        std::printf("\ninterrupted; everything started has been ended\n");
        status = 130;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_program: %s\n", error.what());
        status = 1;
    }
    e2e::reapStrayChildren();
    return status;
}
