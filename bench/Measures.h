#pragma once

// What the program benchmark measures of processes and runs: the clock the stand-in encoder
// stamps with, memory and CPU time from /proc, the stand-in's log of its runs, and the moment
// each MP3 of a folder is closed after writing.

#include <sys/types.h>

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The stand-in stamps with CLOCK_MONOTONIC; everything here uses the same clock.
std::int64_t NowNs();

// Resident memory of a process from /proc: "VmRSS:" now, "VmHWM:" its peak. KiB, -1 if gone.
long StatusKiB(pid_t pid, const char* key);
// CPU time a process has used so far, all its threads, in ms (from the scheduler's own count,
// finer than the tick-based figures of /proc/PID/stat); NaN once it is gone.
double CpuMs(pid_t pid);
// A child of ours by its name: the X server and the window manager of the session.
pid_t ChildNamed(const std::string& name);
// CPU time of the children a process has waited for (and of theirs, as each waited for its own),
// in ms: the encoders a launcher has started and seen end. In clock ticks, so coarse for one run.
double ChildrenCpuMs(pid_t pid);
// What the shell's `times` prints for the children it has waited for: "1m2.500000s 0m0.250000s"
// on its second line, user and system time. In ms.
double ShellTimesChildrenMs(const QString& path);

// ---- What the stand-in encoder logs ----

struct StandInRun {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int status = 0;
};

// The runs of a stand-in's log, in the order they started.
std::vector<StandInRun> ReadRuns(const QString& log);
// From one run's end to the start of the run that takes its place, in milliseconds. With `slots`
// runs side by side, the first `slots` runs start at once and each later one when a run ends, so
// the k-th end (in order of ending) is followed by the (k + slots)-th start; with one slot this is
// each run's end to the next one's start.
std::vector<double> Pauses(const std::vector<StandInRun>& runs, int slots);
// The end of the run that ended last: with runs side by side, not always the last one started.
std::int64_t LastEnd(const std::vector<StandInRun>& runs);
// Each run's length, start to end, in milliseconds.
std::vector<double> RunLengths(const std::vector<StandInRun>& runs);

// ---- Watching the outputs ----

// Notes when each MP3 in a folder is closed after writing: the end of an encoder's output, seen
// the same way whoever started the encoder.
class CloseWatcher {
public:
    explicit CloseWatcher(const QString& dir);
    ~CloseWatcher();
    CloseWatcher(const CloseWatcher&) = delete;
    CloseWatcher& operator=(const CloseWatcher&) = delete;

    void Reset();
    int Count() const;
    std::int64_t Last() const;

private:
    void Loop();

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    int count_ = 0;
    std::int64_t last_ = 0;
};

}  // namespace bench
