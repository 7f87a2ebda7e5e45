#pragma once

// The program benchmark's program under test: the real quaddle started from a copy of its own
// with a settings file beside it, in the benchmark's private X session, its trace read as it
// grows, and files dropped on its window through real XDND by the end-to-end tests' drag source.

#include <sys/types.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Measures.h"
#include "Process.h"
#include "XSession.h"

namespace bench {

using namespace std::chrono_literals;
using e2e::Millis;

// ---- Interruption: Ctrl-C ends the run through the destructors, which end every process ----

struct Interrupted {};

// Set for SIGINT, SIGTERM and SIGHUP; every wait then throws Interrupted.
void OnSignal(int);
void CheckInterrupted();
// waitUntil that also ends the run once it is interrupted.
bool WaitFor(const std::function<bool()>& done, Millis timeout, Millis interval = 5ms);

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// ---- The program's trace, read as it grows ----

class TraceReader {
public:
    explicit TraceReader(QString path) : path_(std::move(path)) {}

    // Reads the lines written since the last call.
    void Update();

    bool Painted() const { return painted_; }
    int BatchesEnded() const { return batchesEnded_; }
    int Busy() const { return busy_; }
    int Lines() const { return lines_; }
    int Problems() const { return problems_; }
    // From the "console windows alive: N" line before the last "batch ended"; -1 without one.
    int ConsolesAlive() const { return consolesAlive_; }
    // The last lines read, indented, for a report.
    std::string Tail() const;

private:
    void Line(const QByteArray& line);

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

    // The stand-in's settings, for its environment.
    void AddTo(QProcessEnvironment& env) const;
};

// What the settings file says beyond the encoder. A key left unset is left out of the file, so
// that the program takes its default.
struct ProgramSettings {
    bool minimized = false;         // Minimize=1
    std::optional<int> runsAtOnce;  // RunsAtOnce=N (0: one per core)

    // How many encoders the program runs side by side with these settings.
    int Slots() const;
};

// One start of the program: a copy of the executable in a folder of its own with its settings
// file beside it, a fresh HOME (so a private instance socket), the trace switched on.
class Program {
public:
    Program(const e2e::XSession& x, const QString& folder, const QString& executable,
            const Encoder& encoder, const ProgramSettings& settings);
    ~Program();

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
                                     const std::function<void()>& onReleased = {});

    // Releases button 1 and returns the time at once: xdotool is waited for closely here (the
    // tests' tool runner looks every 20 ms), so the figure is late by its exit alone.
    std::int64_t ReleaseButton() const;

    struct BatchTimes {
        std::int64_t dropped = 0;
        std::int64_t ended = 0;  // 0: the batch did not end in time
    };

    // Drops `files` and waits for the batch to end, calling `onPoll` on each look. A drop that
    // was taken but ended a batch without a run (the list arrived empty) is made again.
    std::optional<BatchTimes> DropBatch(const QStringList& files, Millis timeout, Millis poll,
                                        const std::function<void()>& onPoll = {},
                                        const std::function<void()>& onReleased = {});

private:
    const e2e::XSession& x_;
    QString folder_;
    e2e::Window window_;
    TraceReader trace_;
    std::unique_ptr<e2e::ChildProcess> process_;
    // Whether the drag source shows in its title that the target takes the drop.
    static inline bool s_titleShowsAction = false;
};

}  // namespace bench
