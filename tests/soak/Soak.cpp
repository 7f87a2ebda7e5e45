/*
 * Drives the soak and reports on it: run asks the planner for each step, records the step's
 * one-line description, performs it through runStep and counts it, until the step limit or the
 * time limit is reached. Any Failure thrown inside the loop or the final check is caught once in
 * run and handed to fail. If the program is still running after the last step, it is terminated
 * and checked as one more step. fail prints the replay command, every step so far, the end of the
 * program's trace and logs, and the named windows; printFigures prints the totals of a run that
 * passed.
 */
#include "Soak.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

#include "TraceLines.h"

namespace soak {

Soak::Soak(const Options& options)
    : options_(options),
      world_(options.keep, options.smallDisk),
      planner_(options.seed, PlanSettings{world_.root(), world_.smallDisk(), options.runsAtOnce}) {}

int Soak::run() {
    const auto began = std::chrono::steady_clock::now();
    const auto elapsedMinutes = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / 60;
    };
    try {
        for (int n = 1;; ++n) {
            // A limit of -1 is off, and with both off the loop ends only through a Failure. With
            // steps 10, n reaches 11 and breaks, so exactly 10 steps run.
            if ((options_.steps >= 0 && n > options_.steps) ||
                (options_.minutes >= 0 && elapsedMinutes() >= options_.minutes)) {
                break;
            }
            // Read before next(): config() reflects the plans made so far, and next() may plan a
            // start with other options, so this is the Delete Source setting in force when the
            // step begins.
            const bool deleteBefore = planner_.config().deleteSource;
            const Step step = planner_.next();
            described_.push_back(step.describe(world_.root()));
            if (!options_.quiet) {
                std::printf("%s\n", described_.back().c_str());
                std::fflush(stdout);
            } else if (n % 100 == 0) {
                std::printf("step %d, %.1f minutes\n", n, elapsedMinutes());
                std::fflush(stdout);
            }
            runStep(step, deleteBefore);
            ++figures_.steps;
        }
        // The closing check uses an empty step numbered one past the last, so failures report it
        // as its own step.
        if (instance_.running) {
            // The last check: the program ends cleanly and has accounted for everything.
            StepState s;
            Step last;
            last.number = figures_.steps + 1;
            s.step = &last;
            // Trace and log are read from where they stand now, so only what the terminating exit
            // produces is checked, not earlier steps again.
            s.traceFrom = world_.trace().size();
            s.logOffset = logOffset_;
            exitProgram(ExitHow::Terminate);
            settle(s);
            checkAccounting(s);
            checkProcesses();
        }
    } catch (const Failure& failure) {
        fail(failure.what());
        return 1;
    }
    printFigures(elapsedMinutes() * 60);
    return 0;
}

void Soak::fail(const std::string& what) {
    // figures_.steps counts finished steps, so the failing one is steps + 1, and replaying exactly
    // that many steps with the same flags stops at it.
    std::printf("\nFAILED at step %d: %s\n", figures_.steps + 1, what.c_str());
    std::printf("\nreplay: soak --seed %llu --steps %d%s\n",
                static_cast<unsigned long long>(options_.seed), figures_.steps + 1,
                options_.flags.c_str());
    std::printf("\nthe steps so far:\n");
    for (const std::string& line : described_) {
        std::printf("  %s\n", line.c_str());
    }
    // The console's text and the blinking are left out: they say nothing of what a batch did.
    std::vector<std::string> trace = world_.trace();
    // rfind at position 0 tests only for a prefix, so every line that starts with the console-text
    // marker is dropped, whatever follows.
    std::erase_if(trace, [](const std::string& line) {
        return line.rfind(quaddle::trace::kConsoleText, 0) == 0 ||
               line == quaddle::trace::kBlinkHidden || line == quaddle::trace::kBlinkShown;
    });
    std::printf(
        "\nthe program's trace (last 80 lines of instance %d, without the console's text "
        "and the blinking):\n",
        instance_.number);
    // The start index keeps the last 80 lines: with 200 lines it starts at 120, and with fewer
    // than 80 it starts at 0.
    for (std::size_t i = trace.size() > 80 ? trace.size() - 80 : 0; i < trace.size(); ++i) {
        std::printf("  %s\n", Shown(trace[i]).c_str());
    }
    std::size_t from = 0;
    std::printf("\nthe encoder log of the step:\n");
    for (const std::string& line : world_.encoderLog(from)) {
        std::printf("  %s\n", line.c_str());
    }
    const std::string errors = world_.programErrors();
    if (!errors.empty()) {
        // Only the last 4000 characters are shown, so a long error stream does not bury the rest
        // of the report.
        std::printf("\nthe program's standard error (its end):\n%s\n",
                    errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0).c_str());
    }
    std::printf("\nwindows:\n");
    for (const e2e::Window& w : world_.windows()) {
        // Windows with an empty name are skipped in the listing.
        if (!w.name.isEmpty()) {
            std::printf("  %s \"%s\" %s\n", w.id.toStdString().c_str(),
                        w.name.toStdString().c_str(), world_.describeState(w).c_str());
        }
    }
    std::fflush(stdout);
}

void Soak::printFigures(double seconds) const {
    std::printf("\nsoak passed: seed %llu, %d steps in %.0f s (%.1f s a step)\n",
                static_cast<unsigned long long>(options_.seed), figures_.steps, seconds,
                figures_.steps > 0 ? seconds / figures_.steps : 0.0);
    std::printf(
        "  program starts %d (%d on one core); drops %d (nested %d), hand-overs %d, Cancel %d "
        "(%d times not offered: idle look while a held run went on; %d followed by a drop), "
        "races %d (%d sources replaced), About box holding ended runs %d\n",
        figures_.starts, figures_.oneCoreStarts, figures_.drops, figures_.nested,
        figures_.handOvers, figures_.cancels, figures_.cancelsNotOffered, figures_.cancelsThenDrop,
        figures_.races, figures_.sourcesReplaced, figures_.aboutBoxHolds);
    std::string replace;
    for (const auto& [answer, n] : figures_.replaceAnswers) {
        replace += " " + answer + " " + std::to_string(n);
    }
    std::printf("  questions about replacing existing files answered:%s\n",
                replace.empty() ? " none" : replace.c_str());
    std::string exits;
    for (const auto& [how, n] : figures_.exits) {
        exits += " " + how + " " + std::to_string(n);
    }
    std::printf("  exits:%s\n", exits.c_str());
    std::string accounted;
    for (const auto& [how, n] : figures_.accounted) {
        accounted += " " + how + " " + std::to_string(n);
    }
    std::printf("  files accounted:%s\n", accounted.c_str());
    std::string runs;
    for (const auto& [tag, n] : figures_.runs) {
        runs += " " + tag + " " + std::to_string(n);
    }
    std::printf("  encoder runs by tag:%s\n", runs.c_str());
    std::printf(
        "  outputs measured %d, originals checked %d, WAVs of decodes' own drops checked %d, "
        "trash entries checked %d\n",
        figures_.outputsMeasured, figures_.originalsChecked, figures_.mastersChecked,
        figures_.trashChecked);
    std::printf(
        "  tags compared: results of %d tagged sources, of %d sources without tags (%d sources "
        "not compared: the source changed during its step, or not every tag was copied)\n",
        figures_.tagsCompared, figures_.untaggedCompared, figures_.tagsNotCompared);
    // The one-core figure only means something when at least one start used one core, so it is
    // left out otherwise.
    if (figures_.oneCoreStarts > 0) {
        std::printf("  most encoders at once on one core: %d\n", figures_.mostEncodersOnOneCore);
    }
    std::printf("  peak resident memory of the program: %.1f MiB (bound %ld MiB)\n",
                static_cast<double>(figures_.peakRssKb) / 1024, options_.maxRssMb);
}

}  // namespace soak
