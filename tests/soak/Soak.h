#pragma once

// The soak: the real program under Xvfb and openbox, driven through a long random sequence of
// steps made from a seed (see Plan.h), each followed by checks of what the program must always
// keep. Run by ctest (label "soak") for a short while, and by hand for as long as one likes:
//
//   soak [--seed N] [--steps N] [--minutes M] [--keep] [--quiet] ...    (soak --help lists all)
//
// A step starts from an idle program (or starts the program, with options of its own) and ends
// when the program is idle again: every drop's batch has ended, no run goes on, no question is
// open (the delete-sources question, or the one a hand-over asks before it replaces existing
// files, each answered as the plan says), every encoder it left running at an exit has ended.
// Then the checks:
//   1. every byte that was there before the step is findable: in place, or in the desktop trash
//      as the trash records it (its Path= names the original path, the trashed file is the
//      original); no WAV that a drop named is moved away by a decode of that drop; a file that
//      another program put at a run's output or source path stays as it was put;
//   2. every dropped file is accounted for exactly once: each drop of the soak's is one
//      "drop N: K files" of the program's trace with one line per entry (converted, skipped or
//      not converted), its entries being either what the drop stands for with its folders
//      opened, or the dropped paths themselves (a drop the program did not start: the question
//      answered Cancel, the program closed); a hand-over's lines and notes agree with the answer
//      to the question about replacing existing files, or with its not being asked;
//   3. no failure is shown as success: a file listed as converted had an encoder run of its own
//      that succeeded (status 0, a tag that writes a real result) and its output, at the output
//      path or in the trash if a later run took its place, lasts as long as its source and
//      carries its tags (the fields that a WAV's and an MP3's tags share, read with TagLib; an
//      MP3's tag ID3v2.3, a WAV's both an ID3 chunk and an INFO list; none from a source without
//      tags), unless the source changed during the step or the program noted a tag not copied;
//      nothing went to the trash but converted sources (with Delete Source on) and earlier files
//      at output paths that the program named; with Delete Source on, every converted source is
//      in the trash or the program said why not, but for the runs that a Cancel waited for,
//      whose sources stay;
//   4. no process of the soak's world is left: no encoder, no lame; and a program started on one
//      core with one run per core runs one encoder at a time (but for drops during a run);
//   5. the program's resident memory stays under a bound.
// A failure prints the seed, the step count and the steps so far: `soak --seed S --steps K` with
// the same flags replays the run up to the failing step.
//
// Soak.cpp runs the steps and reports, Steps.cpp performs each kind of step, Checks.cpp holds the
// checks, Trace.h reads what the program and the stand-in encoder wrote.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Files.h"
#include "Plan.h"
#include "SourceTags.h"
#include "Trace.h"
#include "World.h"

namespace soak {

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

struct DropRecord {
    int step = 0;
    std::string what;
    std::vector<std::string> raw;
    std::vector<DropEntry> entries;  // what it stands for, read just before it was made
    std::set<std::string> folders;   // the dropped paths that were folders then
    bool exact = true;               // nothing else moved while it was read
    // The WAVs it named (dropped, or in a dropped folder) that were there: a decode of this drop
    // never takes their place.
    std::set<std::string> wavs;
    bool handOver = false;
    bool beforeCancel = false;  // a drop on the window whose batch a Cancel of its step ended
    bool matched = false;
    long number = -1;  // the program's number of it, once matched
};

struct Instance {
    int number = 0;
    Config config;
    bool running = false;
    std::vector<DropRecord> drops;
    long expectedBatchEnds = 0;
    std::set<long> matched;
};

// A hand-over of the step, and what it was asked.
struct HandOverRecord {
    std::size_t drop = 0;  // its DropRecord in the instance
    ReplaceAnswer replace = ReplaceAnswer::Replace;
    bool asked = false;  // the question about replacing existing files came, and was answered
};

struct StepState {
    const Step* step = nullptr;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> moves;  // the soak's own: from, to
    // Files that another program put at a run's output or source path, by path: they stay as
    // they were put, or go to the trash as an earlier file that the program names.
    std::map<std::string, std::string> othersFiles;
    // Sources whose path came to hold another file during the step: each length a result of
    // them may have.
    std::map<std::string, std::vector<double>> sourceLengths;
    std::size_t logOffset = 0;
    std::vector<std::string> log;
    std::size_t traceFrom = 0;
    long batchEndsBefore = 0;  // the instance's batches ended before the step
    long windowDrops = 0;      // the step's drops on the window
    bool deleteAtStart = false;
    bool answeredYes = false;
    bool cancelled = false;
    // The sources of the runs that were going when Cancel was chosen, and how many runs had
    // started by then.
    std::set<std::string> cancelledSources;
    std::size_t runsAtCancel = 0;
    std::deque<Answer> handOverAnswers;
    std::vector<HandOverRecord> handOvers;
    std::set<std::string> converted;  // sources listed as converted in this step
    // Those of them whose batch no Cancel ended: with Delete Source on, they go to the trash.
    std::set<std::string> convertedToTrash;
};

struct Figures {
    int steps = 0;
    int starts = 0;
    int drops = 0;
    int handOvers = 0;
    int nested = 0;
    int cancels = 0;
    int cancelsNotOffered = 0;
    int cancelsThenDrop = 0;
    int races = 0;
    int sourcesReplaced = 0;
    int aboutBoxHolds = 0;
    int oneCoreStarts = 0;
    int mostEncodersOnOneCore = 0;
    std::map<std::string, int> replaceAnswers;
    std::map<std::string, int> exits;
    std::map<std::string, int> accounted;
    std::map<std::string, int> runs;
    int outputsMeasured = 0;
    int originalsChecked = 0;
    int mastersChecked = 0;
    int trashChecked = 0;
    int tagsCompared = 0;      // results of tagged sources whose tags were compared
    int untaggedCompared = 0;  // results of sources without tags, found without tags
    int tagsNotCompared = 0;   // the source changed during its step, or tags were noted not copied
    long peakRssKb = 0;
};

class Soak {
public:
    explicit Soak(const Options& options);

    int run();

private:
    // ---- Steps (Steps.cpp) ----
    void runStep(const Step& step, bool deleteBefore);
    void startInstance(const Config& config);
    void prepare(const Step& step);
    void deliver(StepState& s, const Drop& drop, const std::string& what);
    void handOver(StepState& s, const Drop& drop);
    void held(StepState& s);
    Run waitForHeld(StepState& s, std::size_t heldBefore);
    void race(StepState& s, const Action& a, const Run& held);
    void cancel(StepState& s);
    void holdWithAboutBox(StepState& s, const Run& held);
    void answerQuestion(StepState& s, const World::Question& question);
    void exitProgram(ExitHow how);
    void settle(StepState& s);
    void readLog(StepState& s);

    // ---- Checks (Checks.cpp) ----
    void check(StepState& s);
    void checkAccounting(StepState& s);
    void checkConverted(StepState& s, const DropRecord& drop, const std::string& source);
    void checkMasters(StepState& s, const DropRecord& drop, const Group& group,
                      const std::vector<std::string>& paths);
    void checkHandOvers(StepState& s);
    void checkOriginals(StepState& s);
    void checkOthersFiles(StepState& s);
    void checkTrash(StepState& s);
    void checkOneCore(StepState& s);
    void checkProcesses();
    void checkMemory();
    // The tags of `source` as its conversions in this step read it; empty when not known.
    std::optional<TagFields> tagsAsConverted(const StepState& s, const std::string& source,
                                             DropKind kind);
    std::vector<std::string> stepTrace(const StepState& s) const;

    // ---- The run and its report (Soak.cpp) ----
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

}  // namespace soak
