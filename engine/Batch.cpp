#include "Batch.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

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

bool IsNonEmptyFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) &&
           std::filesystem::file_size(path, error) > 0 && !error;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

std::string DescribeFailure(const RunOutcome& outcome, bool outputMissing) {
    switch (outcome.state) {
        case RunOutcome::State::NotStarted:
            return "The encoder could not be started: " + outcome.error + "\n";
        case RunOutcome::State::Killed:
            return "The encoder was stopped by signal " + std::to_string(outcome.signal) + ".\n";
        case RunOutcome::State::Exited:
            if (outcome.exitStatus != 0) {
                return "The encoder ended with status " + std::to_string(outcome.exitStatus) +
                       ".\n";
            }
            break;
        case RunOutcome::State::LeftRunning:
            break;
    }
    return outputMissing ? "The encoder wrote no output file.\n" : std::string();
}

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

    // A source whose output path is its own path is left alone: the encoder would overwrite the
    // very file it reads.
    const bool skipped = SameFile(source, output);
    bool converted = false;
    bool quitting = false;
    if (!skipped) {
        const EncoderCommand command =
            kind == BatchKind::Encode
                ? EncodeCommand(Options_.Encoder, Options_.Switches, source, output)
                : DecodeCommand(Options_.Encoder, source, output);
        const std::unique_ptr<EncoderConsole> console =
            Window_.OpenEncoderConsole(command.program + command.display, Options_.Minimize);
        const char* failedText =
            kind == BatchKind::Encode ? batch_text::kEncodingFailed : batch_text::kDecodingFailed;
        RunOutcome outcome;
        try {
            outcome = Services_.ExecAppWait(command, *console);
        } catch (const std::exception&) {
            Window_.ShowMessage(failedText);
            throw;
        }
        if (outcome.state == RunOutcome::State::LeftRunning) {
            // The application is quitting: the encoder runs on, its console goes with us, and
            // no further file may start, whatever asked for the quit.
            console->Finish(true);
            quitting = true;
        } else {
            converted = outcome.Succeeded() && IsNonEmptyFile(output);
            const std::string failure = DescribeFailure(outcome, !IsNonEmptyFile(output));
            if (!failure.empty()) {
                console->Append(failure);
            }
            console->Finish(converted);
            if (!outcome.Started()) {
                Window_.ShowMessage(failedText);
            }
        }
    }

    ++FileIndex;
    idleOnError.Disarm();
    Window_.ShowIdleLook();
    if (CancelRequested || quitting) {
        return false;
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (Options_.DeleteSource && converted) {
        Services_.RecycleFile(source);
    }
    return DropSerial_ == dropSerial;
}

}  // namespace quaddle
