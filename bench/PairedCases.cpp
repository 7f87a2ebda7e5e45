#include <QString>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "Cases.h"

namespace bench {

namespace {

const PairedArm* FindArm(const std::vector<PairedArm>& arms, const std::string& name) {
    for (const PairedArm& a : arms) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

// The shell anchors of one kind (encoder, and how many at once), whichever arm they ran
// beside.
std::vector<ArmResult> ShellsOf(const std::vector<PairedArm>& arms, bool usesStandIn, int slots) {
    std::vector<ArmResult> all;
    for (const PairedArm& a : arms) {
        if (a.usesStandIn == usesStandIn && a.settings.Slots() == slots) {
            all.insert(all.end(), a.shells.begin(), a.shells.end());
        }
    }
    return all;
}

// Each round's `a` against its `b`, both ok: one ratio a round.
std::vector<double> RoundRatios(const std::vector<ArmResult>& a, const std::vector<ArmResult>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].ok && b[i].ok) {
            ratios.push_back(a[i].wallS / b[i].wallS);
        }
    }
    return ratios;
}

// Each program run against the shell anchor beside it.
Spread Paired(const PairedArm& a) {
    return Summarize(RoundRatios(a.results, a.shells));
}

// What every paired case prints beside its table rows: times, paired ratios, pauses, the
// drop's own cost, each run's length, the CPU of the program and of the X session.
void PrintPairedDetails(const std::vector<PairedArm>& arms) {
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

    std::printf("  drop (or shell start) to the end of the last output, s, median [min..max]:\n");
    for (const auto& [usesStandIn, slots] : anchors) {
        std::printf(
            "    %-28s %s\n", anchorName(usesStandIn, slots).c_str(),
            WithSpread(Summarize(Collect(ShellsOf(arms, usesStandIn, slots), &ArmResult::wallS)), 3)
                .c_str());
    }
    for (const PairedArm& a : arms) {
        std::printf("    %-28s %s\n", a.name.c_str(),
                    WithSpread(Summarize(Collect(a.results, &ArmResult::wallS)), 3).c_str());
    }
    std::printf("  each run against the shell anchor beside it, ratio, median [min..max]:\n");
    for (const PairedArm& a : arms) {
        std::printf("    %-28s %s (beside %s)\n", a.name.c_str(), WithSpread(Paired(a), 3).c_str(),
                    anchorName(a.usesStandIn, a.settings.Slots()).c_str());
    }
    std::printf("  drop to \"batch ended\", s:\n");
    for (const PairedArm& a : arms) {
        std::printf("    %-28s %s\n", a.name.c_str(),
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

}  // namespace

TwentyWavs Cases::MakeTwentyWavs(const QString& name) {
    TwentyWavs w;
    w.dir = arms_.Root() + QStringLiteral("/") + name;
    w.files = Arms::MakeWavs(w.dir, 20, 3.0, "track");
    w.watcher = std::make_unique<CloseWatcher>(w.dir);
    w.realLame = Encoder{QStringLiteral("/usr/bin/lame"), {}, {}, {}};
    w.standIn = Encoder{arms_.StandIn(),
                        QStringLiteral("lame"),
                        arms_.Root() + QStringLiteral("/%1-stand-in.log").arg(name),
                        {}};
    return w;
}

ArmResult Cases::TwentyShell(const TwentyWavs& w, bool usesStandIn, int parallel) {
    const int count = static_cast<int>(w.files.size());
    return usesStandIn ? arms_.ShellArm(w.dir, arms_.StandIn(), w.standIn, count, w.watcher.get(),
                                        300s, parallel)
                       : arms_.ShellArm(w.dir, w.realLame.program, Encoder{}, count,
                                        w.watcher.get(), 300s, parallel);
}

void Cases::PairedRounds(std::vector<PairedArm>& arms, int rounds, const TwentyWavs& w) {
    // Warm-up: lame, the program and the files in the page cache.
    TwentyShell(w, false, 1);
    for (int round = 0; round < rounds; ++round) {
        std::printf("  round %d:", round + 1);
        for (std::size_t k = 0; k < arms.size(); ++k) {
            PairedArm& arm = arms[(k + static_cast<std::size_t>(round)) % arms.size()];
            const auto program = [&] {
                arm.results.push_back(arms_.ProgramArm(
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

// ---- 20 WAVs: wall time against the shell loop; the pause between runs ----

void Cases::CaseBatch() {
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
            before = Fixed(Summarize(Collect(b->results, &ArmResult::wallS)).median, 3) + " (x" +
                     Fixed(Paired(*b).median, 2) + ")";
        }
        rows_.push_back(
            {"20 WAVs drop to last output, s" + std::string(minimized ? " (console min.)" : ""),
             WithSpread(wall, 3), before, "shell " + WithSpread(shellWall, 3),
             Fixed(Ratio(wall.median, shellWall.median), 3) + "; paired " + WithSpread(pairs, 3),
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

void Cases::CaseAtOnce() {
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
        {"pause, 1 at a time, ms", Fixed(pause.median, 3) + " (p90 " + Fixed(pause.p90, 2) + ")",
         "-", "shell " + Fixed(shellPause.median, 3) + " (p90 " + Fixed(shellPause.p90, 2) + ")",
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

}  // namespace bench
