#include "Batch.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "AudioCheck.h"
#include "FileServices.h"

namespace quaddle {

namespace {

// Restores the idle look when an error leaves a file half done, so the window never keeps
// blinking after a batch has ended.
class IdleLookOnError {
public:
    explicit IdleLookOnError(BatchWindow& window) : Window_(window) {}
    ~IdleLookOnError() {
        if (Armed_) {
            Window_.ShowIdleLook();
        }
    }
    IdleLookOnError(const IdleLookOnError&) = delete;
    IdleLookOnError& operator=(const IdleLookOnError&) = delete;
    void Disarm() { Armed_ = false; }

private:
    BatchWindow& Window_;
    bool Armed_ = true;
};

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// Why a run that ended is no success, or empty when it ended by itself with status 0.
std::string RunFailure(const RunOutcome& outcome) {
    switch (outcome.state) {
        case RunOutcome::State::NotStarted:
            return "The encoder could not be started: " + outcome.error;
        case RunOutcome::State::Killed:
            return "The encoder was stopped by signal " + std::to_string(outcome.signal);
        case RunOutcome::State::Exited:
            if (outcome.exitStatus != 0) {
                return "The encoder ended with status " + std::to_string(outcome.exitStatus);
            }
            break;
        case RunOutcome::State::LeftRunning:
            break;
    }
    return {};
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

// Marks a run's source and output as in use for as long as the run goes on.
class InUseDuringRun {
public:
    InUseDuringRun(std::vector<std::string>& inUse, const std::string& source,
                   const std::string& output)
        : InUse_(inUse), Count_(2) {
        InUse_.push_back(source);
        InUse_.push_back(output);
    }
    ~InUseDuringRun() {
        // Nested runs end before this one, so its entries are the last ones.
        InUse_.resize(InUse_.size() - Count_);
    }
    InUseDuringRun(const InUseDuringRun&) = delete;
    InUseDuringRun& operator=(const InUseDuringRun&) = delete;

private:
    std::vector<std::string>& InUse_;
    std::size_t Count_;
};

}  // namespace

TBatch::TBatch(TOptions& options, BatchWindow& window, EncoderServices& services)
    : Options_(options), Window_(window), Services_(services) {}

void TBatch::fdFilesDrop(std::vector<std::string> files) {
    // The drop list is replaced by every drop, before anything is asked.
    Files_ = std::move(files);
    const unsigned dropSerial = ++DropSerial_;

    if (Options_.DeleteSource) {
        switch (Window_.AskQuestion(batch_text::kDeleteQuestion, batch_text::kDeleteCaption)) {
            case Answer::Cancel:
                return;
            case Answer::Yes:
                Options_.DeleteSource = false;
                Window_.ShowDeleteSourceMark(false);
                break;
            case Answer::No:
                break;
        }
    }

    if (DropSerial_ != dropSerial) {
        // Another drop came while the question was open; it has run its own batch.
        return;
    }
    CancelRequested = false;
    FileIndex = 0;

    if (Files_.empty()) {
        return;
    }
    switch (BatchKindOf(Files_.front())) {
        case BatchKind::Encode:
            Encode();
            break;
        case BatchKind::Decode:
            Decode();
            break;
        case BatchKind::None:
            break;
    }
}

void TBatch::Encode() {
    Run(BatchKind::Encode);
}

void TBatch::Decode() {
    Run(BatchKind::Decode);
}

void TBatch::Run(BatchKind kind) {
    if (!Services_.EncoderExists(Options_.Encoder)) {
        Window_.ShowInformation(batch_text::kEncoderMissing,
                                kind == BatchKind::Encode ? batch_text::kEncoderMissingCaption
                                                          : batch_text::kDecoderMissingCaption);
        return;
    }
    // A nested drop replaces the list; this batch then ends after its current file instead of
    // converting another drop's files as its own kind.
    const unsigned dropSerial = DropSerial_;
    while (FileIndex >= 0 && static_cast<std::size_t>(FileIndex) < Files_.size()) {
        if (!ConvertOne(kind, dropSerial)) {
            return;
        }
    }
}

bool TBatch::ConvertOne(BatchKind kind, unsigned dropSerial) {
    IdleLookOnError idleOnError(Window_);
    Window_.ShowBusyLook();

    const std::string source = Files_[static_cast<std::size_t>(FileIndex)];
    const std::string outputDir = Options_.OutputDir;
    if (!outputDir.empty() && !IsDirectory(outputDir)) {
        CreateDirectoryPath(outputDir);
    }
    const std::string output = OutputPathFor(source, kind, outputDir);

    std::string note;
    const std::string skipReason = ReasonToSkip(kind, source, output, note);
    RunEnd end = RunEnd::Failed;
    if (skipReason.empty()) {
        end = RunEncoder(kind, source, output, note);
    } else {
        Window_.ReportFileProblem(source, "Skipped: " + skipReason + ".");
    }

    ++FileIndex;
    idleOnError.Disarm();
    Window_.ShowIdleLook();
    if (CancelRequested || end == RunEnd::Quitting) {
        return false;
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (Options_.DeleteSource && end == RunEnd::Converted) {
        std::string error;
        if (!Services_.RecycleFile(source, error)) {
            Window_.ReportFileProblem(
                source, "Converted, but the source could not be moved to the trash: " + error +
                            ". It stays where it is.");
        }
    }
    return DropSerial_ == dropSerial;
}

std::string TBatch::ReasonToSkip(BatchKind kind, const std::string& source,
                                 const std::string& output, std::string& note) {
    // The encoder would overwrite the very file it reads.
    if (SameFile(source, output)) {
        return "its output file would be the file itself";
    }
    if (InUse(source) || InUse(output)) {
        return "it or its output " + output + " is in use by a run that is still going";
    }
    std::string problem =
        InputProblem(source, kind, kind == BatchKind::Encode && AsksForRawInput(Options_.Switches));
    if (!problem.empty()) {
        return problem;
    }
    // Nothing already at the output path is ever overwritten: it goes to the trash first, where
    // it can be restored from. A link is moved itself, never followed.
    if (PathOccupied(output)) {
        std::string error;
        if (!Services_.RecycleFile(output, error)) {
            return "the file already at " + output + " could not be moved to the trash (" + error +
                   ")";
        }
        note = "The file already at " + output + " was moved to the trash.\n";
    }
    return {};
}

TBatch::RunEnd TBatch::RunEncoder(BatchKind kind, const std::string& source,
                                  const std::string& output, const std::string& note) {
    const EncoderCommand command =
        kind == BatchKind::Encode
            ? EncodeCommand(Options_.Encoder, Options_.Switches, source, output)
            : DecodeCommand(Options_.Encoder, source, output);
    const std::unique_ptr<RunConsole> console =
        Window_.OpenEncoderConsole(source, command.program + command.display, Options_.Minimize);
    if (!note.empty()) {
        console->Append(note);
    }
    const char* failedText =
        kind == BatchKind::Encode ? batch_text::kEncodingFailed : batch_text::kDecodingFailed;

    RunOutcome outcome;
    {
        const InUseDuringRun inUse(InUse_, source, output);
        try {
            outcome = Services_.ExecAppWait(command, *console);
        } catch (const std::exception&) {
            Window_.ShowMessage(failedText);
            throw;
        }
    }
    if (outcome.state == RunOutcome::State::LeftRunning) {
        // The application is quitting: the encoder runs on, its console goes with us, and no
        // further file may start, whatever asked for the quit.
        console->Finish(true, {});
        return RunEnd::Quitting;
    }

    // Success is what the output shows, not only what the encoder says: lame reports success
    // after a short write to a full disk, or when its switches made it write nothing.
    std::string failure = RunFailure(outcome);
    if (failure.empty()) {
        failure = Capitalised(OutputProblem(output, kind));
    }
    if (!failure.empty() && outcome.Started() && PathOccupied(output)) {
        // The path was free when the run started, so what lies there now is this run's, and it
        // is no result.
        if (::unlink(output.c_str()) == 0) {
            failure += "; the incomplete output was removed";
        }
    }
    if (!failure.empty()) {
        failure += ".";
    }
    console->Finish(failure.empty(), failure);
    if (!outcome.Started()) {
        Window_.ShowMessage(failedText);
    }
    return failure.empty() ? RunEnd::Converted : RunEnd::Failed;
}

bool TBatch::InUse(const std::string& path) const {
    for (const std::string& busy : InUse_) {
        if (SameFile(busy, path)) {
            return true;
        }
    }
    return false;
}

}  // namespace quaddle
