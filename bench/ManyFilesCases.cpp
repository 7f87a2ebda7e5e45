#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "Cases.h"
#include "Process.h"

namespace bench {

// ---- 10,000 files, an encoder that ends at once ----

void Cases::CaseMany() {
    const int count = options_.files;
    std::printf(
        "== %d files (44-byte WAVs), a stand-in that writes one MP3 frame and ends, "
        "%d rounds\n",
        count, options_.manyRounds);
    const QString dir = arms_.Root() + QStringLiteral("/many");
    const QStringList files = Arms::MakeWavs(dir, count, 0.0, "f");
    const QString log = arms_.Root() + QStringLiteral("/many-stand-in.log");
    const Encoder standIn{arms_.StandIn(), QStringLiteral("mp3"), log, {}};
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
        for (const int arm : TurnOrder(round, 3)) {
            if (arm == 0) {
                shell.push_back(
                    arms_.ShellArm(dir, arms_.StandIn(), standIn, count, nullptr, timeout));
                std::printf("  round %d: shell %s s; CPU per file: encoders %s ms\n", round + 1,
                            Fixed(shell.back().wallS, 2).c_str(),
                            Fixed(shell.back().cpuEncodersMs / count, 3).c_str());
            } else if (arm == 1) {
                afterArms.push_back(arms_.ProgramArm(QStringLiteral("many-after"), after, standIn,
                                                     ProgramSettings{}, dir, files, nullptr,
                                                     timeout, 50ms, true));
                printRound(round, "after", afterArms.back());
            } else if (haveBefore_) {
                beforeArms.push_back(arms_.ProgramArm(QStringLiteral("many-before"),
                                                      options_.before, standIn, ProgramSettings{},
                                                      dir, files, nullptr, timeout, 50ms, true));
                printRound(round, "before", beforeArms.back());
            }
            std::fflush(stdout);
        }
    }
    Arms::RemoveOutputs(dir);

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
                     haveBefore_ ? WithSpread(Summarize(beforeHwm), 1) : "-", "-", "-", "<= 80 MB",
                     Mark(peak.max, 80.0 * 1e6 / 1048576.0)});
    rows_.push_back({many + " files: RSS after - before, MiB", WithSpread(grown, 1),
                     haveBefore_ ? WithSpread(Summarize(beforeDrift), 1) : "-", "-", "-", "<= 5 MB",
                     Mark(grown.max, 5.0 * 1e6 / 1048576.0)});
    const double ratio = Ratio(afterWall.median, shellWall.median);
    rows_.push_back(
        {many + " files: time to last output, s", WithSpread(afterWall, 2),
         haveBefore_ ? WithSpread(beforeWall, 2) : "-", "shell " + WithSpread(shellWall, 2),
         Fixed(ratio, 2) +
             (haveBefore_ ? " (bef. " + Fixed(Ratio(beforeWall.median, shellWall.median), 2) + ")"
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

// ---- 10,000 files, four runs at once ----

void Cases::CaseManyAtOnce() {
    constexpr int kSlots = 4;
    const int count = options_.files;
    std::printf(
        "== %d files (44-byte WAVs), a stand-in that writes one MP3 frame and ends, "
        "RunsAtOnce=%d, %d rounds\n",
        count, kSlots, options_.manyRounds);
    const QString dir = arms_.Root() + QStringLiteral("/many4");
    const QStringList files = Arms::MakeWavs(dir, count, 0.0, "f");
    const QString log = arms_.Root() + QStringLiteral("/many4-stand-in.log");
    const Encoder standIn{arms_.StandIn(), QStringLiteral("mp3"), log, {}};
    const Millis timeout = std::chrono::minutes(40);
    ProgramSettings four;
    four.runsAtOnce = kSlots;

    std::vector<ArmResult> shell, xargs, program;
    for (int round = 0; round < options_.manyRounds; ++round) {
        for (const int arm : TurnOrder(round, 3)) {
            if (arm == 0) {
                shell.push_back(
                    arms_.ShellArm(dir, arms_.StandIn(), standIn, count, nullptr, timeout));
                std::printf("  round %d: shell loop %s s\n", round + 1,
                            Fixed(shell.back().wallS, 2).c_str());
            } else if (arm == 1) {
                xargs.push_back(
                    arms_.ShellArm(dir, arms_.StandIn(), standIn, count, nullptr, timeout, kSlots));
                std::printf("  round %d: xargs -P%d %s s\n", round + 1, kSlots,
                            Fixed(xargs.back().wallS, 2).c_str());
            } else {
                program.push_back(arms_.ProgramArm(QStringLiteral("many4"),
                                                   QStringLiteral(QUADDLE_EXECUTABLE), standIn,
                                                   four, dir, files, nullptr, timeout, 50ms, true));
                const ArmResult& a = program.back();
                std::printf(
                    "  round %d: program %s s (drop to idle %s s), RSS %s -> peak %s -> %s "
                    "-> %s MiB settled, consoles alive %d; CPU per file: program %s ms, X "
                    "server %s ms, window manager %s ms\n",
                    round + 1, Fixed(a.wallS, 2).c_str(), Fixed(a.dropToIdleS, 2).c_str(),
                    Fixed(Mib(a.rssBeforeKiB), 1).c_str(), Fixed(Mib(a.hwmKiB), 1).c_str(),
                    Fixed(Mib(a.rssAfterKiB), 1).c_str(), Fixed(Mib(a.rssSettledKiB), 1).c_str(),
                    a.consoles, Fixed(a.cpuProgramMs / count, 3).c_str(),
                    Fixed(a.cpuXMs / count, 3).c_str(), Fixed(a.cpuWmMs / count, 3).c_str());
            }
            std::fflush(stdout);
        }
    }
    Arms::RemoveOutputs(dir);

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
    std::printf("  CPU of the encoders per file, as their launcher counts its children's, ms:\n");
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
    std::printf("    %-34s %s\n", "shell loop", WithSpread(Summarize(AllRuns(shell)), 3).c_str());
    std::printf("    %-34s %s\n", "xargs -P4", WithSpread(Summarize(AllRuns(xargs)), 3).c_str());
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
    rows_.push_back({many + ": RSS after - before, MiB", WithSpread(Summarize(drift), 1), "-", "-",
                     "-", "(info)", ""});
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

// ---- A folder of many files ----

// A folder dropped whole: how soon the first run starts, beside listing the same files in a
// shell and sorting them.
void Cases::CaseFolder() {
    const int count = options_.files;
    std::printf(
        "== a folder of %d files dropped whole, a stand-in that writes one MP3 frame, "
        "%d rounds\n",
        count, options_.manyRounds);
    const QString dir = arms_.Root() + QStringLiteral("/folder");
    Arms::MakeWavs(dir, count, 0.0, "f");
    const QString log = arms_.Root() + QStringLiteral("/folder-stand-in.log");
    const Encoder standIn{arms_.StandIn(), QStringLiteral("mp3"), log, {}};
    const Millis timeout = std::chrono::minutes(40);
    std::vector<double> listing, firstStart;
    for (int round = 0; round < options_.manyRounds; ++round) {
        const QProcessEnvironment env =
            arms_.X().clientEnvironment(arms_.NewFolder(QStringLiteral("folder-shell-home")));
        const std::int64_t start = NowNs();
        e2e::ChildProcess shell(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("find \"$1\" -name '*.wav' | sort >/dev/null"),
             QStringLiteral("sh"), dir},
            env, e2e::ChildProcess::Options{dir, -1});
        WaitFor([&] { return !shell.running(); }, timeout, 1ms);
        listing.push_back(static_cast<double>(NowNs() - start) / 1e6);
        const ArmResult r =
            arms_.ProgramArm(QStringLiteral("folder"), QStringLiteral(QUADDLE_EXECUTABLE), standIn,
                             ProgramSettings{}, dir, {dir}, nullptr, timeout, 50ms, false);
        firstStart.push_back(r.firstStartMs);
        std::printf(
            "  round %d: find | sort %s ms; drop to the first run's start %s ms, "
            "%d runs\n",
            round + 1, Fixed(listing.back(), 1).c_str(), Fixed(firstStart.back(), 1).c_str(),
            r.runs);
    }
    Arms::RemoveOutputs(dir);
    const Spread shell = Summarize(listing);
    const Spread first = Summarize(firstStart);
    rows_.push_back({"folder of " + std::to_string(count) + " files: drop to first run, ms",
                     WithSpread(first, 1), "-", "find | sort " + WithSpread(shell, 1),
                     Fixed(Ratio(first.median, shell.median), 2), "<= 100 ms",
                     Mark(first.max, 100.0)});
}

// ---- Failing runs ----

void Cases::CaseFailures() {
    const int count = options_.failures;
    std::printf("== %d failing runs (the stand-in prints a few lines and ends with status 1)\n",
                count);
    const QString dir = arms_.Root() + QStringLiteral("/failures");
    const QStringList files = Arms::MakeWavs(dir, count, 0.0, "bad");
    const QString log = arms_.Root() + QStringLiteral("/failures.log");
    const Encoder standIn{arms_.StandIn(), QStringLiteral("fail"), log, {}};
    const ArmResult a = arms_.ProgramArm(
        QStringLiteral("failures"), QStringLiteral(QUADDLE_EXECUTABLE), standIn, ProgramSettings{},
        dir, files, nullptr, std::chrono::minutes(20), 50ms, true);
    std::printf(
        "  %d runs in %s s (drop to idle %s s); RSS %s MiB before, peak %s MiB, %s MiB "
        "after, %s MiB settled; consoles alive %d; files skipped %d\n",
        a.runs, Fixed(a.wallS, 2).c_str(), Fixed(a.dropToIdleS, 2).c_str(),
        Fixed(Mib(a.rssBeforeKiB), 1).c_str(), Fixed(Mib(a.hwmKiB), 1).c_str(),
        Fixed(Mib(a.rssAfterKiB), 1).c_str(), Fixed(Mib(a.rssSettledKiB), 1).c_str(), a.consoles,
        a.problems);
    std::printf(
        "  CPU from the drop to the batch's end: program %s ms, X server %s ms, window "
        "manager %s ms\n",
        Fixed(a.cpuProgramMs, 0).c_str(), Fixed(a.cpuXMs, 0).c_str(), Fixed(a.cpuWmMs, 0).c_str());
    PrintPauses("pause", a.pausesMs);
    rows_.push_back({std::to_string(count) + " failing runs: peak RSS, MiB",
                     Fixed(Mib(a.hwmKiB), 1), "-", "-", "-", "<= 100 MB",
                     Mark(Mib(a.hwmKiB), 100.0 * 1e6 / 1048576.0)});
}

}  // namespace bench
