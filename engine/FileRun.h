#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BatchReport.h"
#include "BatchWindow.h"
#include "EncoderCommand.h"
#include "EncoderServices.h"
#include "PathRules.h"
#include "UniqueFd.h"
#include "WhyNot.h"

namespace quaddle {

// One file's run, its steps in the order they are taken: the output path claimed (whatever lies
// there goes to the trash first, then the run makes its own output file), the encoder started
// with its console, and once the encoder has ended the source's tags copied into the result, the
// result verified (a failed one removed), the source moved to the trash, and how the file ended
// told once. The run holds its output and
// its source open from its start to its end, so that only those very files are ever verified,
// kept, removed or trashed, whatever other programs put at their paths meanwhile.
class TFileRun {
public:
    enum class State {
        Planned,   // nothing done yet
        Claimed,   // the output file is the run's own
        Running,   // the encoder runs
        Ended,     // the encoder has ended; its result is not looked at yet
        Finished,  // the file's end is known
    };

    struct Plan {
        BatchKind kind = BatchKind::None;
        std::string source;
        std::string output;
    };

    // How the file ended, and what the batch needs to know of it.
    struct End {
        FileEnd::How how = FileEnd::How::Converted;
        std::string reason;                   // empty when converted
        std::vector<std::string> outputTail;  // the last lines of a failed run's output
        bool encoderStarted = true;
    };

    TFileRun(Plan plan, BatchWindow& window, EncoderServices& services);
    // A run still going is left running: its encoder finishes the file on its own.
    ~TFileRun();
    TFileRun(const TFileRun&) = delete;
    TFileRun& operator=(const TFileRun&) = delete;

    const Plan& GetPlan() const { return m_plan; }
    State GetState() const { return m_state; }
    // Whether claiming the output moved an earlier file at its path to the trash.
    bool EarlierFileTrashed() const { return m_earlierFileTrashed; }

    // Planned -> Claimed. Whatever lies at the output path goes to the trash first, then the run
    // makes its output file, which it keeps open. Why not, when that could not be done: nothing
    // was made then, and the file is to be skipped.
    WhyNot Claim();
    // Claimed -> Running. Takes hold of the source, opens the console titled `title` and starts
    // the encoder; `ended` is told once, from the event loop, when the encoder has ended or could
    // not be started (the run is Ended by then).
    void Start(const EncoderCommand& command, const std::string& title, bool minimized,
               std::function<void()> ended);
    // Ended -> Finished. The source's tags are copied into the result, which is then verified as
    // it will stay, and a failed one removed; the source goes to the
    // trash when `trashSource` and the file was converted, if it is still the file the encoder
    // read.
    End Finish(bool trashSource);
    // Running -> Ended, when the encoder has ended by now though its end has not been told yet:
    // the program is ending and does not wait for the event loop. Whether the run has ended.
    bool CatchUpWithTheEncoder();
    // Running -> Finished. The program ends while the encoder runs: it finishes the file on its
    // own, unchecked.
    End LeaveRunning();

private:
    // Why the run's result is not a whole file of the kind the batch makes, or empty.
    WhyNot ResultProblem() const;
    // Whether the output path still names the run's own output file.
    bool OutputStillOurs() const;
    void TrashSource();
    // Copies the source's tags into the result; notes what could not be copied.
    void CopySourceTags();
    // Whether the source path still names the file whose run this is.
    bool SourceStillOurs() const;

    Plan m_plan;
    BatchWindow& m_window;
    EncoderServices& m_services;
    State m_state = State::Planned;
    bool m_earlierFileTrashed = false;
    std::string m_claimNote;  // shown in the console after the command
    std::string m_tagNote;    // the tags not copied, and why
    TUniqueFd m_output;       // the output file that the run made
    TUniqueFd m_sourceEntry;  // what lay at the source path when the run started, a link itself
    TUniqueFd m_sourceData;   // the file the encoder reads, for its tags and its length
    std::unique_ptr<RunConsole> m_console;
    std::unique_ptr<EncoderRun> m_run;
    std::optional<RunOutcome> m_outcome;
};

}  // namespace quaddle
