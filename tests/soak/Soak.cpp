// The soak: the real program under Xvfb and openbox, driven through a long random sequence of
// steps made from a seed (see Plan.h), each followed by checks of what the program must always
// keep. Run by ctest (label "soak") for a short while, and by hand for as long as one likes:
//
//   soak [--seed N] [--steps N] [--minutes M] [--keep] [--quiet] ...    (soak --help lists all)
//
// A step starts from an idle program (or starts the program, with options of its own) and ends
// when the program is idle again: every drop's batch has ended, no run goes on, no question is
// open, every encoder it left running at an exit has ended. Then the checks:
//   1. every byte that was there before the step is findable: in place, or in the desktop trash
//      as the trash records it (its Path= names the original path, the trashed file is the
//      original);
//   2. every dropped file is accounted for exactly once: each drop of the soak's is one
//      "drop N: K files" of the program's trace with one line per entry (converted, skipped or
//      not converted), its entries being either what the drop stands for with its folders
//      opened, or the dropped paths themselves (a drop the program did not start: the question
//      answered Cancel, the program closed);
//   3. no failure is shown as success: a file listed as converted had an encoder run of its own
//      that succeeded (status 0, a tag that writes a real result) and its output, at the output
//      path or in the trash if a later run took its place, lasts as long as its source; nothing
//      went to the trash but converted sources (with Delete Source on) and earlier files at
//      output paths that the program named, and with Delete Source on all along every converted
//      source is in the trash or the program said why not;
//   4. no process of the soak's world is left: no encoder, no lame;
//   5. the program's resident memory stays under a bound.
// A failure prints the seed, the step count and the steps so far: `soak --seed S --steps K` with
// the same flags replays the run up to the failing step.

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Files.h"
#include "Plan.h"
#include "World.h"

namespace soak {
namespace {

// How far a result's length may lie from its source's: a few MPEG frames.
constexpr double kLengthTolerance = 0.05;

struct Options {
    std::uint64_t seed = 0;
    int steps = -1;
    double minutes = -1;
    bool keep = false;
    std::vector<int> runsAtOnce;
    bool smallDisk = true;
    long maxRssMb = QUADDLE_SOAK_MAX_RSS_MB;
    bool quiet = false;
    std::string flags;  // as given, for the replay line
};

// ---- The program's trace ----

struct FileLine {
    enum class How { Converted, Skipped, NotConverted } how;
    std::string rest;  // the path, and for the others ": " and the reason
};

struct Group {
    long announced = -1;
    std::vector<FileLine> lines;
};

// Reads the number at `at` in `line`, and moves `at` past it.
std::optional<long> NumberAt(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        ++at;
    }
    if (at == start) {
        return std::nullopt;
    }
    return std::stol(line.substr(start, at - start));
}

std::map<long, Group> Groups(const std::vector<std::string>& trace) {
    std::map<long, Group> groups;
    const std::vector<std::pair<std::string, FileLine::How>> kinds{
        {"file converted ", FileLine::How::Converted},
        {"file skipped ", FileLine::How::Skipped},
        {"file not converted ", FileLine::How::NotConverted}};
    for (const std::string& line : trace) {
        if (line.rfind("drop ", 0) == 0) {
            std::size_t at = 5;
            const auto n = NumberAt(line, at);
            if (n && line.compare(at, 2, ": ") == 0) {
                at += 2;
                if (const auto k = NumberAt(line, at)) {
                    groups[*n].announced = *k;
                }
            }
            continue;
        }
        for (const auto& [prefix, how] : kinds) {
            if (line.rfind(prefix, 0) == 0) {
                std::size_t at = prefix.size();
                const auto n = NumberAt(line, at);
                if (n && at < line.size() && line[at] == ' ') {
                    groups[*n].lines.push_back({how, line.substr(at + 1)});
                }
                break;
            }
        }
    }
    return groups;
}

enum class Kind { Encode, Decode, None };

std::set<std::string> Folders(const std::vector<std::string>& paths) {
    std::set<std::string> folders;
    for (const std::string& p : paths) {
        if (IsDirectory(p)) {
            folders.insert(p);
        }
    }
    return folders;
}

// The batch's kind, as its first file (not a folder that gave none) decides it.
Kind KindOf(const std::vector<DropEntry>& entries) {
    for (const DropEntry& e : entries) {
        if (!e.folderSkipped) {
            const std::string name = BaseName(e.path);
            return IsWavName(name) ? Kind::Encode : IsAudioName(name) ? Kind::Decode : Kind::None;
        }
    }
    return Kind::None;
}

// The output of `source`: its name's last three characters replaced (the soak's names end in an
// ASCII extension), in the output folder when one is set.
std::string OutputPath(const std::string& source, Kind kind, const std::string& outputDir) {
    std::string output =
        source.substr(0, source.size() - 3) + (kind == Kind::Encode ? "mp3" : "wav");
    return outputDir.empty() ? output : outputDir + '/' + BaseName(output);
}

// ---- The stand-in encoder's log ----

struct Run {
    std::string tag;
    std::string input;
    std::string output;
    bool held = false;
    std::optional<int> status;
};

// The runs of a step's log, in the order they started; `held` in the order they were held.
struct Runs {
    std::vector<Run> started;
    std::vector<Run> held;
};

Runs ReadRuns(const std::vector<std::string>& log) {
    Runs runs;
    std::map<long, std::size_t> byPid;  // a pid's latest run
    for (const std::string& line : log) {
        std::istringstream words(line);
        std::string what;
        long pid = 0;
        words >> what >> pid;
        if (what == "start") {
            Run r;
            std::string input;
            std::string output;
            words >> r.tag >> input >> output;
            r.input = PercentDecoded(input);
            r.output = PercentDecoded(output);
            byPid[pid] = runs.started.size();
            runs.started.push_back(r);
        } else if (byPid.count(pid) != 0) {
            Run& r = runs.started[byPid[pid]];
            if (what == "held") {
                r.held = true;
                runs.held.push_back(r);
            } else if (what == "end") {
                int status = 0;
                words >> status;
                r.status = status;
            }
        }
    }
    return runs;
}

// Whether a run with this tag that ended with status 0 may be listed as converted. Half a WAV file
// does not add up to its header, and half an MP3 ends inside a frame or short of the length its
// first frame gives: the program finds both.
bool WritesAResult(std::string tag) {
    if (tag.rfind("hold-", 0) == 0) {
        tag = tag.substr(5);
    }
    return tag == "ok" || tag == "copy";
}

// ---- The soak ----

struct DropRecord {
    int step = 0;
    std::string what;
    std::vector<std::string> raw;
    std::vector<DropEntry> entries;  // what it stands for, read just before it was made
    std::set<std::string> folders;   // the dropped paths that were folders then
    bool exact = true;               // nothing else moved while it was read
    bool matched = false;
};

struct Instance {
    int number = 0;
    Config config;
    bool running = false;
    std::vector<DropRecord> drops;
    long expectedBatchEnds = 0;
    std::set<long> matched;
};

struct StepState {
    const Step* step = nullptr;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> moves;  // the soak's own: from, to
    std::size_t logOffset = 0;
    std::vector<std::string> log;
    std::size_t traceFrom = 0;
    bool deleteAtStart = false;
    bool answeredYes = false;
    bool cancelled = false;
    std::deque<Answer> handOverAnswers;
    std::set<std::string> converted;  // sources listed as converted in this step
};

struct Figures {
    int steps = 0;
    int starts = 0;
    int drops = 0;
    int handOvers = 0;
    int nested = 0;
    int cancels = 0;
    int cancelsNotOffered = 0;
    int races = 0;
    std::map<std::string, int> exits;
    std::map<std::string, int> accounted;
    std::map<std::string, int> runs;
    int outputsMeasured = 0;
    int originalsChecked = 0;
    int trashChecked = 0;
    long peakRssKb = 0;
};

class Soak {
public:
    explicit Soak(const Options& options)
        : options_(options),
          world_(options.keep, options.smallDisk),
          planner_(options.seed,
                   PlanSettings{world_.root(), world_.smallDisk(), options.runsAtOnce}) {}

    int run();

private:
    void runStep(const Step& step, bool deleteBefore);
    void startInstance(const Config& config);
    void prepare(const Step& step);
    void deliver(StepState& s, const Drop& drop, const std::string& what);
    void handOver(StepState& s, const Drop& drop);
    void held(StepState& s);
    Run waitForHeld(StepState& s, std::size_t heldBefore);
    void race(StepState& s, const Action& a, const Run& held);
    void exitProgram(ExitHow how);
    void settle(StepState& s);
    void readLog(StepState& s);

    void check(StepState& s);
    void checkAccounting(StepState& s);
    void checkConverted(StepState& s, const DropRecord& drop, const std::string& source);
    void checkOriginals(StepState& s);
    void checkTrash(StepState& s);
    void checkProcesses();
    void checkMemory();
    std::vector<std::string> stepTrace(const StepState& s) const;

    void fail(const std::string& what);
    void printFigures(double seconds) const;

    Options options_;
    World world_;
    Planner planner_;
    Instance instance_;
    std::vector<std::string> described_;
    Figures figures_;
    std::size_t logOffset_ = 0;
};

int Soak::run() {
    const auto began = std::chrono::steady_clock::now();
    const auto elapsedMinutes = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() / 60;
    };
    try {
        for (int n = 1;; ++n) {
            if ((options_.steps >= 0 && n > options_.steps) ||
                (options_.minutes >= 0 && elapsedMinutes() >= options_.minutes)) {
                break;
            }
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
        if (instance_.running) {
            // The last check: the program ends cleanly and has accounted for everything.
            StepState s;
            Step last;
            last.number = figures_.steps + 1;
            s.step = &last;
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
    std::erase_if(trace, [](const std::string& line) {
        return line.rfind("console text: ", 0) == 0 || line.rfind("blink ", 0) == 0;
    });
    std::printf(
        "\nthe program's trace (last 80 lines of instance %d, without the console's text "
        "and the blinking):\n",
        instance_.number);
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
        std::printf("\nthe program's standard error (its end):\n%s\n",
                    errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0).c_str());
    }
    std::printf("\nwindows:\n");
    for (const e2e::Window& w : world_.windows()) {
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
        "  program starts %d; drops %d (nested %d), hand-overs %d, Cancel %d (%d times "
        "not offered: idle look while a held run went on), races %d\n",
        figures_.starts, figures_.drops, figures_.nested, figures_.handOvers, figures_.cancels,
        figures_.cancelsNotOffered, figures_.races);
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
    std::printf("  outputs measured %d, originals checked %d, trash entries checked %d\n",
                figures_.outputsMeasured, figures_.originalsChecked, figures_.trashChecked);
    std::printf("  peak resident memory of the program: %.1f MiB (bound %ld MiB)\n",
                static_cast<double>(figures_.peakRssKb) / 1024, options_.maxRssMb);
}

// ---- Steps ----

void Soak::startInstance(const Config& config) {
    instance_ = Instance{};
    instance_.number = ++figures_.starts;
    instance_.config = config;
    world_.start(config, instance_.number);
    instance_.running = true;
}

void Soak::prepare(const Step& step) {
    // Files of older steps, and now and then the output folders, go: a soak of any length keeps
    // to a few steps' worth of files.
    RemoveTree(planner_.stepFolder(step.number - 4));
    if (step.number % 3 == 0) {
        RemoveContents(world_.out());
    }
    if (!world_.smallDisk().empty()) {
        RemoveContents(world_.smallDisk());
    }
    for (const Op& op : step.ops) {
        MakeDirectories(Parent(op.path));
        bool made = true;
        switch (op.kind) {
            case Op::Kind::Template:
                made = WriteBytes(op.path, ReadBytes(world_.templates() + '/' + op.arg));
                break;
            case Op::Kind::Text:
                made = WriteBytes(op.path, op.arg);
                break;
            case Op::Kind::Empty:
                made = WriteBytes(op.path, {});
                break;
            case Op::Kind::Pipe:
                made = ::mkfifo(op.path.c_str(), 0644) == 0;
                break;
            case Op::Kind::Link:
                made = ::symlink(op.arg.c_str(), op.path.c_str()) == 0;
                break;
            case Op::Kind::Folder:
                MakeDirectories(op.path);
                made = IsDirectory(op.path);
                break;
        }
        if (!made) {
            throw Failure("the soak could not make " + Shown(op.path) + ": " +
                          std::strerror(errno));
        }
    }
    if (step.freeBytes && !world_.smallDisk().empty()) {
        struct statvfs disk {};
        if (::statvfs(world_.smallDisk().c_str(), &disk) == 0) {
            const long available = static_cast<long>(disk.f_bavail * disk.f_frsize);
            if (available > *step.freeBytes) {
                WriteBytes(
                    world_.smallDisk() + "/.filler",
                    std::string(static_cast<std::size_t>(available - *step.freeBytes), '\0'));
            }
        }
    }
}

void Soak::readLog(StepState& s) {
    for (std::string& line : world_.encoderLog(s.logOffset)) {
        s.log.push_back(std::move(line));
    }
    logOffset_ = s.logOffset;
}

void Soak::runStep(const Step& step, bool deleteBefore) {
    if (step.start) {
        startInstance(*step.start);
    }
    world_.release(step.kind != Step::Kind::Held);
    // No encoder runs between steps: the log starts anew, so that reading it stays cheap.
    world_.restartEncoderLog();
    logOffset_ = 0;
    prepare(step);

    StepState s;
    s.step = &step;
    s.before = Inventory(world_.work());
    for (auto& entry : Inventory(world_.out())) {
        s.before.insert(entry);
    }
    if (!world_.smallDisk().empty()) {
        for (auto& entry : Inventory(world_.smallDisk(), {".Trash-0", ".Trash"})) {
            s.before.insert(entry);
        }
    }
    s.logOffset = logOffset_;
    s.traceFrom = world_.trace().size();
    s.deleteAtStart = step.start ? step.start->deleteSource : deleteBefore;

    switch (step.kind) {
        case Step::Kind::Drop:
            deliver(s, step.drop, "drop");
            break;
        case Step::Kind::HandOver:
            handOver(s, step.drop);
            break;
        case Step::Kind::Exit:
            exitProgram(step.exit);
            break;
        case Step::Kind::ExitAtQuestion: {
            deliver(s, Drop{step.drop.paths, std::nullopt}, "drop");
            world_.waitForQuestion();
            exitProgram(ExitHow::Terminate);
            break;
        }
        case Step::Kind::Held:
            held(s);
            break;
    }
    settle(s);
    check(s);
    for (const auto& [trash, top] : world_.trashes()) {
        EmptyTrash(trash);
    }
}

void Soak::deliver(StepState& s, const Drop& drop, const std::string& what) {
    DropRecord record;
    record.step = s.step->number;
    record.what = what;
    record.raw = drop.paths;
    record.entries = ExpectedEntries(drop.paths);
    record.folders = Folders(drop.paths);
    record.exact = !instance_.config.runsAtOnce || *instance_.config.runsAtOnce == 1;
    instance_.drops.push_back(record);
    ++figures_.drops;
    world_.drop(drop.paths);
    ++instance_.expectedBatchEnds;
    if (drop.answer) {
        world_.answer(world_.waitForQuestion(), *drop.answer);
        s.answeredYes = s.answeredYes || *drop.answer == Answer::Yes;
    }
}

void Soak::handOver(StepState& s, const Drop& drop) {
    DropRecord record;
    record.step = s.step->number;
    record.what = "hand-over";
    record.raw = drop.paths;
    // Read when it is sent: it runs once the running batch has ended, and only the folders'
    // contents may have changed by then.
    record.entries = ExpectedEntries(drop.paths);
    record.folders = Folders(drop.paths);
    record.exact = false;
    instance_.drops.push_back(record);
    ++figures_.handOvers;
    if (drop.answer) {
        s.handOverAnswers.push_back(*drop.answer);
    }
    world_.handOver(drop.paths);
    ++instance_.expectedBatchEnds;
}

Run Soak::waitForHeld(StepState& s, std::size_t heldBefore) {
    std::optional<Run> found;
    WaitFor(
        [&] {
            readLog(s);
            const std::vector<Run> held = ReadRuns(s.log).held;
            if (held.size() > heldBefore) {
                found = held.back();
            }
            return found.has_value();
        },
        120s, 50ms);
    if (!found) {
        throw Failure("the held run did not start");
    }
    return *found;
}

void Soak::held(StepState& s) {
    const Step& step = *s.step;
    deliver(s, step.drop, "drop");
    const Run first = waitForHeld(s, 0);
    if (first.input != step.held) {
        throw Failure("the run held is " + Shown(first.input) + ", not " + Shown(step.held));
    }
    world_.waitForConsole(first.input);
    const auto heldCount = [&] {
        readLog(s);
        return ReadRuns(s.log).held.size();
    };
    for (const Action& a : step.during) {
        switch (a.kind) {
            case Action::Kind::Race:
                race(s, a, first);
                break;
            case Action::Kind::Nested: {
                const long ended = world_.traceCount("batch ended");
                const std::size_t held = heldCount();
                ++figures_.nested;
                deliver(s, a.drop, "nested drop");
                // Still again: the nested batch has ended, or one of its runs is held.
                if (!WaitFor(
                        [&] {
                            return world_.traceCount("batch ended") > ended || heldCount() > held;
                        },
                        300s, 100ms)) {
                    throw Failure("the nested drop's batch neither ended nor reached a held run");
                }
                if (heldCount() > held) {
                    const Run nestedHeld = waitForHeld(s, held);
                    world_.waitForConsole(nestedHeld.input);
                }
                break;
            }
            case Action::Kind::HandOver: {
                const auto waiting = [&] {
                    long n = 0;
                    for (const std::string& line : world_.trace()) {
                        n += line.rfind("hand-over waits: ", 0) == 0 ? 1 : 0;
                    }
                    return n;
                };
                const long before = waiting();
                handOver(s, a.drop);
                if (!WaitFor([&] { return waiting() > before; }, 60s)) {
                    throw Failure("the hand-over during a run was not put to wait");
                }
                break;
            }
            case Action::Kind::Cancel:
                // Cancel is in the menu while the look is busy; after a nested batch the idle
                // look returns while the held run goes on.
                if (world_.busyLook()) {
                    world_.chooseFromMenu(1);
                    s.cancelled = true;
                    ++figures_.cancels;
                } else {
                    ++figures_.cancelsNotOffered;
                }
                break;
            case Action::Kind::Exit:
                exitProgram(a.exit);
                break;
        }
    }
}

// Moves a file as mv does: renamed where it can be, else copied beside the target, renamed onto
// it and removed. Where the copy finds no room (the nearly full disk), the file stays where it was.
bool MoveAsMvDoes(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        throw Failure("the soak could not move " + Shown(from) + " onto " + Shown(to) + ": " +
                      std::strerror(errno));
    }
    const std::string copy = to + ".soak-move";
    std::error_code error;
    std::filesystem::copy_file(from, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error || std::rename(copy.c_str(), to.c_str()) != 0) {
        ::unlink(copy.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

void Soak::race(StepState& s, const Action& a, const Run& held) {
    ++figures_.races;
    const std::string& output = held.output;
    switch (a.race) {
        case RaceKind::WriteInto: {
            FILE* f = std::fopen(output.c_str(), "ab");
            if (f != nullptr) {
                std::fputs("another program's bytes\n", f);
                std::fclose(f);
            }
            break;
        }
        case RaceKind::MoveOnto:
            if (MoveAsMvDoes(a.precious, output)) {
                s.moves[a.precious] = output;
            }
            break;
        case RaceKind::Remove:
            ::unlink(output.c_str());
            break;
    }
}

void Soak::exitProgram(ExitHow how) {
    const char* name = "SIGTERM";
    switch (how) {
        case ExitHow::DoubleClick:
            name = "double-click";
            world_.doubleClick();
            break;
        case ExitHow::Menu:
            name = "menu Exit";
            // Quality, Options, About, Exit; Cancel first while the look is busy.
            world_.chooseFromMenu(world_.busyLook() ? 5 : 4);
            break;
        case ExitHow::Terminate:
            world_.terminate();
            break;
    }
    ++figures_.exits[name];
    if (!world_.waitForExit(120s)) {
        throw Failure(std::string("the program did not end after ") + name);
    }
    instance_.running = false;
    if (world_.exitStatus() != 0) {
        throw Failure("the program ended with status " +
                      std::to_string(world_.exitStatus().value_or(-1)) + " after " + name);
    }
}

void Soak::settle(StepState& s) {
    world_.release(true);
    if (instance_.running) {
        const bool idle = WaitFor(
            [&] {
                if (!world_.running()) {
                    throw Failure("the program ended by itself, status " +
                                  std::to_string(world_.exitStatus().value_or(-1)));
                }
                if (const auto question = world_.question()) {
                    if (s.handOverAnswers.empty()) {
                        throw Failure("a delete-sources question came that no drop asks");
                    }
                    const Answer answer = s.handOverAnswers.front();
                    s.handOverAnswers.pop_front();
                    world_.answer(*question, answer);
                    s.answeredYes = s.answeredYes || answer == Answer::Yes;
                }
                return world_.traceCount("batch ended") >= instance_.expectedBatchEnds;
            },
            300s, 100ms);
        const long ended = world_.traceCount("batch ended");
        if (!idle) {
            throw Failure("the program did not become idle: " + std::to_string(ended) + " of " +
                          std::to_string(instance_.expectedBatchEnds) + " batches ended");
        }
        if (ended > instance_.expectedBatchEnds) {
            throw Failure("more batches ended (" + std::to_string(ended) + ") than drops came (" +
                          std::to_string(instance_.expectedBatchEnds) + ")");
        }
        if (!s.handOverAnswers.empty()) {
            throw Failure("a hand-over that should have asked the delete-sources question did not");
        }
    }
    // Encoders that the program left running at its end are the soak's children now: they
    // finish their files, and are reaped. Other adopted children (the desktop's daemons that the
    // session bus started) are only reaped once they end. While the program runs, anything of the
    // soak's world still running is a leftover, which checkProcesses reports.
    const std::string root = world_.root();
    const auto encodersLeft = [&] {
        std::string left;
        for (const pid_t pid : e2e::strayChildren()) {
            std::string command = ReadBytes("/proc/" + std::to_string(pid) + "/cmdline");
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == 0 && command.find(root) != std::string::npos) {
                std::replace(command.begin(), command.end(), '\0', ' ');
                left += "\n    " + std::to_string(pid) + ": " + Shown(command);
            }
        }
        return left;
    };
    if (!instance_.running && !WaitFor([&] { return encodersLeft().empty(); }, 300s, 50ms)) {
        throw Failure("encoders left running at the program's end did not finish:" +
                      encodersLeft());
    }
    readLog(s);
}

// ---- Checks ----

void Soak::check(StepState& s) {
    for (const Run& run : ReadRuns(s.log).started) {
        ++figures_.runs[run.tag];
    }
    checkAccounting(s);
    checkOriginals(s);
    checkTrash(s);
    checkProcesses();
    if (instance_.running) {
        checkMemory();
    }
}

std::vector<std::string> Soak::stepTrace(const StepState& s) const {
    std::vector<std::string> lines = world_.trace();
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(s.traceFrom, lines.size())));
    return lines;
}

namespace {

// Gives each line of `group` its own path of `expected`, every path once; the paths in line
// order, or nothing when the group is not these paths.
std::optional<std::vector<std::string>> Assign(const Group& group,
                                               const std::vector<std::string>& expected) {
    if (group.lines.size() != expected.size()) {
        return std::nullopt;
    }
    std::vector<bool> used(expected.size(), false);
    std::vector<std::string> paths;
    for (const FileLine& line : group.lines) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& p = expected[i];
            const bool fits = line.how == FileLine::How::Converted
                                  ? line.rest == p
                                  : line.rest.size() > p.size() + 2 &&
                                        line.rest.compare(0, p.size(), p) == 0 &&
                                        line.rest.compare(p.size(), 2, ": ") == 0;
            if (!used[i] && fits && (!best || p.size() > expected[*best].size())) {
                best = i;
            }
        }
        if (!best) {
            return std::nullopt;
        }
        used[*best] = true;
        paths.push_back(expected[*best]);
    }
    return paths;
}

// Without a still moment to read a drop's folders in, a line only needs to name a dropped path
// (each used once, and every one that is no folder used), or an audio file below a dropped folder
// (each once: a folder is opened once, but a file may also have been dropped by itself).
std::optional<std::vector<std::string>> AssignLoosely(const Group& group, const DropRecord& drop) {
    std::vector<bool> used(drop.raw.size(), false);
    std::set<std::string> fromFolders;
    std::vector<std::string> paths;
    for (const FileLine& line : group.lines) {
        std::optional<std::size_t> dropped;
        for (std::size_t i = 0; i < drop.raw.size(); ++i) {
            const std::string& p = drop.raw[i];
            if (!used[i] && (line.rest == p || line.rest.rfind(p + ": ", 0) == 0) &&
                (!dropped || p.size() > drop.raw[*dropped].size())) {
                dropped = i;
            }
        }
        if (dropped) {
            used[*dropped] = true;
            paths.push_back(drop.raw[*dropped]);
            continue;
        }
        std::optional<std::string> path;
        for (const std::string& folder : drop.raw) {
            if (path || drop.folders.count(folder) == 0 || line.rest.rfind(folder + '/', 0) != 0) {
                continue;
            }
            if (line.how == FileLine::How::Converted) {
                path = line.rest;
            }
            for (std::size_t at = line.rest.find(": "); !path && at != std::string::npos;
                 at = line.rest.find(": ", at + 1)) {
                if (IsAudioName(line.rest.substr(0, at))) {
                    path = line.rest.substr(0, at);
                }
            }
        }
        if (!path || !fromFolders.insert(*path).second) {
            return std::nullopt;
        }
        paths.push_back(*path);
    }
    for (std::size_t i = 0; i < drop.raw.size(); ++i) {
        if (!used[i] && drop.folders.count(drop.raw[i]) == 0) {
            return std::nullopt;
        }
    }
    return paths;
}

}  // namespace

void Soak::checkAccounting(StepState& s) {
    const std::map<long, Group> groups = Groups(world_.trace());
    for (const auto& [number, group] : groups) {
        if (instance_.matched.count(number) != 0) {
            continue;
        }
        const std::string name = "the program's drop " + std::to_string(number);
        if (group.announced < 0) {
            throw Failure(name + " accounts for files without saying how many it has");
        }
        if (static_cast<long>(group.lines.size()) != group.announced) {
            throw Failure(name + " has " + std::to_string(group.announced) + " files, but " +
                          std::to_string(group.lines.size()) + " are accounted for");
        }
        DropRecord* match = nullptr;
        std::vector<std::string> paths;
        // A drop that fits exactly comes first: a hand-over of a folder fits loosely the lines of
        // a later drop of files inside it.
        for (const bool loosely : {false, true}) {
            for (DropRecord& drop : instance_.drops) {
                if (match != nullptr || drop.matched) {
                    continue;
                }
                std::optional<std::vector<std::string>> assigned;
                if (loosely) {
                    if (!drop.exact) {
                        assigned = AssignLoosely(group, drop);
                    }
                } else {
                    std::vector<std::string> opened;
                    for (const DropEntry& e : drop.entries) {
                        opened.push_back(e.path);
                    }
                    assigned = Assign(group, opened);
                    if (!assigned) {
                        assigned = Assign(group, drop.raw);
                    }
                }
                if (assigned) {
                    match = &drop;
                    paths = *assigned;
                }
            }
        }
        if (match == nullptr) {
            std::string lines;
            for (const FileLine& l : group.lines) {
                lines += "\n    " + Shown(l.rest);
            }
            throw Failure(name +
                          " is none of the soak's drops (a file accounted twice, or one "
                          "missing?); its lines:" +
                          lines);
        }
        match->matched = true;
        instance_.matched.insert(number);
        for (std::size_t i = 0; i < group.lines.size(); ++i) {
            const FileLine& line = group.lines[i];
            switch (line.how) {
                case FileLine::How::Converted:
                    ++figures_.accounted["converted"];
                    s.converted.insert(paths[i]);
                    checkConverted(s, *match, paths[i]);
                    break;
                case FileLine::How::Skipped:
                    ++figures_.accounted["skipped"];
                    break;
                case FileLine::How::NotConverted:
                    ++figures_.accounted["not converted"];
                    break;
            }
        }
    }
    for (const DropRecord& drop : instance_.drops) {
        if (!drop.matched) {
            std::string paths;
            for (const std::string& p : drop.raw) {
                paths += " " + Shown(p);
            }
            throw Failure("the " + drop.what + " of step " + std::to_string(drop.step) +
                          " is not accounted for:" + paths);
        }
    }
}

void Soak::checkConverted(StepState& s, const DropRecord& drop, const std::string& source) {
    const Kind kind = KindOf(drop.entries);
    if (kind == Kind::None) {
        throw Failure(Shown(source) + " is listed as converted in a drop that converts nothing");
    }
    const std::string output = OutputPath(source, kind, instance_.config.outputDir);
    bool ran = false;
    bool succeeded = false;
    std::string tags;
    for (const Run& run : ReadRuns(s.log).started) {
        if (run.input != source) {
            continue;
        }
        ran = true;
        tags += " " + run.tag + (run.status ? "=" + std::to_string(*run.status) : "=killed");
        succeeded =
            succeeded || (run.status == 0 && WritesAResult(run.tag) && run.output == output);
    }
    if (!ran) {
        throw Failure(Shown(source) + " is listed as converted, but no encoder ran for it");
    }
    if (!succeeded) {
        throw Failure(Shown(source) +
                      " is listed as converted, but its encoder run failed or "
                      "wrote elsewhere (tag=status:" +
                      tags + ")");
    }
    // Its result: at the output path, or in the trash when a later run took its place.
    // The source's length as made, or else as measured where it is now: in place, or in the
    // trash once converted.
    std::optional<double> length = planner_.lengthOf(source);
    std::vector<std::string> sourceNow{source};
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            if (e.original == source) {
                sourceNow.push_back(e.stored);
            }
        }
    }
    for (std::size_t i = 0; !length && i < sourceNow.size(); ++i) {
        length = AudioSeconds(sourceNow[i], kind == Kind::Decode, world_.scratch(),
                              world_.toolEnvironment());
    }
    if (!length) {
        throw Failure("the soak cannot tell how long " + Shown(source) + " is");
    }
    std::vector<std::string> candidates;
    if (IsRegularFile(output)) {
        candidates.push_back(output);
    }
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            if (e.original == output) {
                candidates.push_back(e.stored);
            }
        }
    }
    std::string found;
    for (const std::string& c : candidates) {
        ++figures_.outputsMeasured;
        const std::optional<double> seconds =
            AudioSeconds(c, kind == Kind::Encode, world_.scratch(), world_.toolEnvironment());
        if (seconds && std::abs(*seconds - *length) <= kLengthTolerance) {
            return;
        }
        found += " " + Shown(c) +
                 (seconds ? " lasts " + std::to_string(*seconds) + " s;" : " is no audio;");
    }
    throw Failure(Shown(source) + " (" + std::to_string(*length) +
                  " s) is listed as converted, "
                  "but no result of it is at " +
                  Shown(output) +
                  " or in the trash:" + (found.empty() ? std::string(" nothing there") : found));
}

void Soak::checkOriginals(StepState& s) {
    std::vector<TrashEntry> trashed;
    for (const auto& [trash, top] : world_.trashes()) {
        for (TrashEntry& e : TrashEntries(trash, top)) {
            trashed.push_back(std::move(e));
        }
    }
    for (const auto& [path, fingerprint] : s.before) {
        ++figures_.originalsChecked;
        const auto moved = s.moves.find(path);
        const std::string now = moved == s.moves.end() ? path : moved->second;
        if (Fingerprint(now) == fingerprint) {
            continue;
        }
        bool inTrash = false;
        for (const TrashEntry& e : trashed) {
            // The entry is the file itself, or a folder that held it, where it was last.
            if (now == e.original) {
                inTrash = Fingerprint(e.stored) == fingerprint;
            } else if (now.rfind(e.original + '/', 0) == 0) {
                inTrash = Fingerprint(e.stored + now.substr(e.original.size())) == fingerprint;
            }
            if (inTrash) {
                break;
            }
        }
        if (!inTrash) {
            throw Failure(Shown(path) + " is lost: it was " + fingerprint +
                          ", its path now holds " + Fingerprint(now) +
                          ", and the trash holds no entry of it that restores it");
        }
    }
}

void Soak::checkTrash(StepState& s) {
    const std::vector<std::string> trace = stepTrace(s);
    const auto said = [&](const std::string& prefix) {
        return std::any_of(trace.begin(), trace.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    std::set<std::string> trashed;
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            ++figures_.trashChecked;
            trashed.insert(e.original);
            const bool source = s.converted.count(e.original) != 0 && s.deleteAtStart;
            const bool earlier = said("note " + e.original +
                                      ": an earlier file at this path was moved to the trash");
            if (!source && !earlier) {
                throw Failure(Shown(e.original) +
                              " went to the trash, but it is neither a source "
                              "converted with Delete Source on nor an earlier file at an output "
                              "path that the program named");
            }
        }
    }
    // With Delete Source on all along, a converted source went to the trash, or the program said
    // why not. Cancel keeps the sources of the run it waited for.
    if (s.deleteAtStart && !s.answeredYes && !s.cancelled) {
        for (const std::string& source : s.converted) {
            if (trashed.count(source) == 0 &&
                !said("problem " + source + ": Converted, but the source could not be moved")) {
                throw Failure(Shown(source) +
                              " was converted with Delete Source on, but it is "
                              "not in the trash and the program did not say why");
            }
        }
    }
}

void Soak::checkProcesses() {
    const std::string root = world_.root();
    std::string left;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == ::getpid() || pid == world_.pid()) {
            continue;
        }
        const std::string proc = "/proc/" + entry.toStdString();
        std::string command = ReadBytes(proc + "/cmdline");
        if (command.find(root) == std::string::npos) {
            continue;
        }
        std::replace(command.begin(), command.end(), '\0', ' ');
        left += "\n    " + std::to_string(pid) + ": " + Shown(command);
    }
    if (!left.empty()) {
        throw Failure("processes are left over while the program is idle:" + left);
    }
}

void Soak::checkMemory() {
    const std::string status = ReadBytes("/proc/" + std::to_string(world_.pid()) + "/status");
    const std::size_t at = status.find("\nVmRSS:");
    const long rss =
        at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 7, nullptr, 10);
    figures_.peakRssKb = std::max(figures_.peakRssKb, rss);
    if (rss > options_.maxRssMb * 1024) {
        throw Failure("the program's resident memory is " + std::to_string(rss / 1024) +
                      " MiB, over the bound of " + std::to_string(options_.maxRssMb) + " MiB");
    }
}

// ---- Command line ----

// Prints the usage; ends the soak with status 2 after a mistake (`why`), 0 when asked.
[[noreturn]] void Usage(const char* why) {
    if (why != nullptr) {
        std::fprintf(stderr, "soak: %s\n", why);
    }
    std::fprintf(
        why != nullptr ? stderr : stdout,
        "usage: soak [--seed N] [--steps N] [--minutes M] [--keep] [--quiet]\n"
        "            [--runs-at-once LIST] [--no-small-disk] [--max-rss-mb N]\n"
        "  --seed N             the seed of the steps (default: drawn, printed first)\n"
        "  --steps N            at most N steps (default 100 without --minutes)\n"
        "  --minutes M          no new step after M minutes\n"
        "  --keep               keep the soak's folder\n"
        "  --quiet              a line every 100 steps instead of every step\n"
        "  --runs-at-once LIST  write RunsAtOnce, one of LIST (e.g. 1,2,4,0) at each start\n"
        "  --no-small-disk      no nearly full disk steps\n"
        "  --max-rss-mb N       the bound of the program's resident memory (default %d)\n",
        QUADDLE_SOAK_MAX_RSS_MB);
    std::exit(why != nullptr ? 2 : 0);
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    bool seeded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(("a value is missing after " + arg).c_str());
            }
            return argv[++i];
        };
        try {
            if (arg == "--seed") {
                o.seed = std::stoull(value());
                seeded = true;
            } else if (arg == "--steps") {
                o.steps = std::stoi(value());
            } else if (arg == "--minutes") {
                o.minutes = std::stod(value());
            } else if (arg == "--keep") {
                o.keep = true;
            } else if (arg == "--runs-at-once") {
                const std::string list = value();
                o.flags += " --runs-at-once " + list;
                std::istringstream in(list);
                for (std::string n; std::getline(in, n, ',');) {
                    o.runsAtOnce.push_back(std::stoi(n));
                }
            } else if (arg == "--no-small-disk") {
                o.smallDisk = false;
                o.flags += " --no-small-disk";
            } else if (arg == "--max-rss-mb") {
                o.maxRssMb = std::stol(value());
            } else if (arg == "--quiet") {
                o.quiet = true;
            } else if (arg == "--help") {
                Usage(nullptr);
            } else {
                Usage(("unknown argument " + arg).c_str());
            }
        } catch (const std::logic_error&) {
            Usage(("not a number after " + arg).c_str());
        }
    }
    if (!seeded) {
        o.seed = std::random_device()() % 1000000000;
    }
    if (o.steps < 0 && o.minutes < 0) {
        o.steps = 100;
    }
    return o;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
    const soak::Options options = soak::ParseOptions(argc, argv);
    std::printf("soak: seed %llu%s, %s\n", static_cast<unsigned long long>(options.seed),
                options.flags.c_str(),
                (options.steps >= 0 ? std::to_string(options.steps) + " steps"
                                    : std::string("no step bound"))
                    .c_str());
    std::fflush(stdout);
    // Encoders that the program leaves running at its end become the soak's children, so that it
    // can wait for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    try {
        soak::Soak soak(options);
        return soak.run();
    } catch (const soak::Failure& failure) {
        std::printf("soak: cannot run: %s\n", failure.what());
        return 1;
    }
}
