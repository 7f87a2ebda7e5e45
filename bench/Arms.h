#pragma once

// The arms that the program benchmark's cases measure side by side: the program started, given a
// drop and waited for, and its anchors, the same encoder commands run from a shell loop or from
// `xargs -P`. Each arm gives its figures as an ArmResult.

#include <sys/types.h>

#include <QString>
#include <QStringList>

#include <vector>

#include "Figures.h"
#include "Measures.h"
#include "Program.h"
#include "XSession.h"

namespace bench {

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

// The values of one field of the arms that went well.
std::vector<double> Collect(const std::vector<ArmResult>& arms, double ArmResult::*field);
// The pauses of every arm, together.
std::vector<double> AllPauses(const std::vector<ArmResult>& arms);
// Each stand-in run's length, of every arm, together.
std::vector<double> AllRuns(const std::vector<ArmResult>& arms);

// The order of `arms` arms in a round: as numbered in even rounds, reversed in odd ones, so that
// each meets the load of each place.
std::vector<int> TurnOrder(int round, int arms);

// Where the arms run: the benchmark's X session and folder.
class Arms {
public:
    Arms(e2e::XSession& x, const QString& root);

    e2e::XSession& X() const { return x_; }
    const QString& Root() const { return root_; }
    pid_t XServerPid() const { return xPid_; }
    pid_t WindowManagerPid() const { return wmPid_; }
    QString StandIn() const { return QStringLiteral(QUADDLE_STAND_IN); }

    // A new folder below the root, numbered, named after `label`.
    QString NewFolder(const QString& label);
    static void RemoveOutputs(const QString& dir);
    // `count` WAVs of `seconds` each in `dir`, numbered after `stem`.
    static QStringList MakeWavs(const QString& dir, int count, double seconds, const char* stem);

    // `for f in DIR/*.wav; do ENCODER --alt-preset fast standard ...; done`, its output to
    // /dev/null; with `parallel` above 1, the same commands from `xargs -P`, that many at once.
    // Ends at the last output (the watcher) or at the last stand-in stamp.
    ArmResult ShellArm(const QString& dir, const QString& encoder, const Encoder& standIn,
                       int expected, CloseWatcher* watcher, Millis timeout, int parallel = 1);

    // Starts the program, drops `files` on it, and waits for the batch to end.
    ArmResult ProgramArm(const QString& label, const QString& executable, const Encoder& encoder,
                         const ProgramSettings& settings, const QString& dir,
                         const QStringList& files, CloseWatcher* watcher, Millis timeout,
                         Millis poll, bool settle);

private:
    e2e::XSession& x_;
    QString root_;
    pid_t xPid_ = -1;
    pid_t wmPid_ = -1;
    int serial_ = 0;
};

}  // namespace bench
