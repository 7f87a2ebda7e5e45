#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "Soak.h"
#include "TraceLines.h"

namespace soak {

namespace trace = quaddle::trace;

void Soak::startInstance(const Config& config) {
    instance_ = Instance{};
    instance_.number = ++figures_.starts;
    figures_.oneCoreStarts += config.oneCore ? 1 : 0;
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
                made = IsRegularFile(world_.templates() + '/' + op.arg) &&
                       WriteBytes(op.path, ReadBytes(world_.templates() + '/' + op.arg));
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
    s.batchEndsBefore = world_.traceCount(trace::kBatchEnded);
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

namespace {

// The WAV files among a drop's entries that are there now.
std::set<std::string> WavsNamed(const std::vector<DropEntry>& entries) {
    std::set<std::string> wavs;
    for (const DropEntry& e : entries) {
        if (!e.folderSkipped && IsWavName(BaseName(e.path)) && Exists(e.path)) {
            wavs.insert(e.path);
        }
    }
    return wavs;
}

}  // namespace

void Soak::deliver(StepState& s, const Drop& drop, const std::string& what) {
    DropRecord record;
    record.step = s.step->number;
    record.what = what;
    record.raw = drop.paths;
    record.entries = ExpectedEntries(drop.paths);
    record.folders = Folders(drop.paths);
    record.exact = !instance_.config.runsAtOnce || *instance_.config.runsAtOnce == 1;
    record.wavs = WavsNamed(record.entries);
    instance_.drops.push_back(record);
    ++figures_.drops;
    ++s.windowDrops;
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
    record.handOver = true;
    // One sent to an idle program runs at once; one that waits may find its WAVs gone.
    if (s.step->kind == Step::Kind::HandOver) {
        record.wavs = WavsNamed(record.entries);
    }
    instance_.drops.push_back(record);
    s.handOvers.push_back({instance_.drops.size() - 1, drop.replace, false});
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
    const auto heldGoing = [&] {
        readLog(s);
        const std::vector<Run> started = ReadRuns(s.log).started;
        return std::count_if(started.begin(), started.end(),
                             [](const Run& r) { return r.held && !r.status && !r.killed; });
    };
    const auto dropsTraced = [&] {
        const std::vector<std::string> lines = world_.trace();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind(trace::kDrop, 0) == 0;
        });
    };
    // How many runs go at once: one per core counts the cores the program may use.
    const Config& config = instance_.config;
    const long slots = !config.runsAtOnce       ? 1
                       : *config.runsAtOnce > 0 ? *config.runsAtOnce
                       : config.oneCore         ? 1
                                                : std::max(1U, std::thread::hardware_concurrency());
    bool justCancelled = false;
    for (const Action& a : step.during) {
        const bool afterCancel = std::exchange(justCancelled, false);
        switch (a.kind) {
            case Action::Kind::Race:
                race(s, a, first);
                break;
            case Action::Kind::Nested: {
                const long ended = world_.traceCount(trace::kBatchEnded);
                const std::size_t held = heldCount();
                ++figures_.nested;
                figures_.cancelsThenDrop += afterCancel ? 1 : 0;
                const long drops = dropsTraced();
                deliver(s, a.drop, "nested drop");
                // Still again: the nested batch has ended, or one of its runs is held, or it
                // waits for a slot that held runs take (the batches share them).
                if (!WaitFor(
                        [&] {
                            return world_.traceCount(trace::kBatchEnded) > ended ||
                                   heldCount() > held ||
                                   (dropsTraced() > drops && slots > 1 && heldGoing() >= slots);
                        },
                        300s, 100ms)) {
                    throw Failure(
                        "the nested drop's batch neither ended nor reached a held run nor waits "
                        "for a slot");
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
                        n += line.rfind(trace::kHandOverWaits, 0) == 0 ? 1 : 0;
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
                    cancel(s);
                    justCancelled = true;
                } else {
                    ++figures_.cancelsNotOffered;
                }
                break;
            case Action::Kind::AboutBox:
                holdWithAboutBox(s, first);
                break;
            case Action::Kind::Exit:
                exitProgram(a.exit);
                break;
        }
    }
}

namespace {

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

}  // namespace

void Soak::cancel(StepState& s) {
    world_.chooseFromMenu(QStringLiteral("c"));
    s.cancelled = true;
    ++figures_.cancels;
    // Cancel belongs to the batches going now: the runs still going once it was chosen keep
    // their sources. (A run that ended while the menu was open may have been finished before.)
    readLog(s);
    const std::vector<Run> started = ReadRuns(s.log).started;
    for (const Run& run : started) {
        if (!run.status && !run.killed) {
            s.cancelledSources.insert(run.input);
        }
    }
    s.runsAtCancel = started.size();
    for (DropRecord& drop : instance_.drops) {
        drop.beforeCancel = drop.beforeCancel || (drop.step == s.step->number && !drop.handOver);
    }
}

void Soak::holdWithAboutBox(StepState& s, const Run& held) {
    // The About box holds the batch: the held runs end meanwhile, unverified.
    world_.openAboutBox();
    ++figures_.aboutBoxHolds;
    world_.release(true);
    const auto ended = [&] {
        readLog(s);
        for (const Run& run : ReadRuns(s.log).started) {
            if (run.held && run.input == held.input && (run.status || run.killed)) {
                return true;
            }
        }
        return false;
    };
    if (!WaitFor(ended, 120s)) {
        throw Failure("the held run did not end while the About box was open");
    }
    // Another program puts a file of its own at the output path; the file system may give it
    // the inode of the file it replaces.
    const std::string& output = held.output;
    ::unlink(output.c_str());
    const std::string bytes =
        "another program's file, step " + std::to_string(s.step->number) + "\n";
    if (WriteBytes(output, bytes)) {
        s.othersFiles[output] = Fingerprint(output);
    } else {
        ::unlink(output.c_str());  // no room for it on the nearly full disk
    }
    world_.closeAboutBox();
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
        case RaceKind::ReplaceSource: {
            // A new take renamed over the source, as an editor saves one: the run goes on with
            // the file it was given, and the new one stays.
            const std::string& source = held.input;
            std::vector<double> lengths;
            if (const auto seconds = AudioSeconds(source, !IsWavName(BaseName(source)),
                                                  world_.scratch(), world_.toolEnvironment())) {
                lengths.push_back(*seconds);
            }
            if (const auto seconds = planner_.lengthOf(a.precious)) {
                lengths.push_back(*seconds);
            }
            if (std::rename(a.precious.c_str(), source.c_str()) != 0) {
                throw Failure("the soak could not rename " + Shown(a.precious) + " over " +
                              Shown(source) + ": " + std::strerror(errno));
            }
            s.before.erase(source);  // the soak's own rename took its place
            s.moves[a.precious] = source;
            s.othersFiles[source] = Fingerprint(source);
            s.sourceLengths[source] = lengths;
            ++figures_.sourcesReplaced;
            break;
        }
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
            world_.chooseFromMenu(QStringLiteral("x"));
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

void Soak::answerQuestion(StepState& s, const World::Question& question) {
    if (question.kind == World::Question::Kind::DeleteSources) {
        if (s.handOverAnswers.empty()) {
            throw Failure("a delete-sources question came that no drop asks");
        }
        const Answer answer = s.handOverAnswers.front();
        s.handOverAnswers.pop_front();
        world_.answer(question.window, answer);
        s.answeredYes = s.answeredYes || answer == Answer::Yes;
        return;
    }
    // Hand-overs run one at a time, in the order they came, once every drop on the window has
    // ended: the batches ended since the step began tell which one asks.
    const long k = world_.traceCount(trace::kBatchEnded) - s.batchEndsBefore - s.windowDrops;
    if (k < 0 || k >= static_cast<long>(s.handOvers.size())) {
        throw Failure("a question about replacing existing files came that no hand-over asks");
    }
    HandOverRecord& h = s.handOvers[static_cast<std::size_t>(k)];
    if (h.asked) {
        throw Failure("a hand-over asked twice about replacing existing files");
    }
    h.asked = true;
    ++figures_.replaceAnswers[ReplaceName(h.replace)];
    world_.answer(question.window, h.replace);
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
                    answerQuestion(s, *question);
                }
                return world_.traceCount(trace::kBatchEnded) >= instance_.expectedBatchEnds;
            },
            300s, 100ms);
        const long ended = world_.traceCount(trace::kBatchEnded);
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

}  // namespace soak
