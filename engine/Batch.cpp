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
    explicit IdleLookOnError(BatchWindow& window) : m_window(window) {}
    ~IdleLookOnError() {
        if (m_armed) {
            m_window.ShowIdleLook();
        }
    }
    IdleLookOnError(const IdleLookOnError&) = delete;
    IdleLookOnError& operator=(const IdleLookOnError&) = delete;
    void Disarm() { m_armed = false; }

private:
    BatchWindow& m_window;
    bool m_armed = true;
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
        : m_inUse(inUse), m_count(2) {
        m_inUse.push_back(source);
        m_inUse.push_back(output);
    }
    ~InUseDuringRun() {
        // Nested runs end before this one, so its entries are the last ones.
        m_inUse.resize(m_inUse.size() - m_count);
    }
    InUseDuringRun(const InUseDuringRun&) = delete;
    InUseDuringRun& operator=(const InUseDuringRun&) = delete;

private:
    std::vector<std::string>& m_inUse;
    std::size_t m_count;
};

}  // namespace

TBatch::TBatch(TOptions& options, BatchWindow& window, EncoderServices& services)
    : m_options(options), m_window(window), m_services(services) {}

void TBatch::fdFilesDrop(std::vector<std::string> files) {
    // The drop list is replaced by every drop, before anything is asked.
    m_files = std::move(files);
    const unsigned dropSerial = ++m_dropSerial;

    if (m_options.DeleteSource) {
        switch (m_window.AskQuestion(batch_text::kDeleteQuestion, batch_text::kDeleteCaption)) {
            case Answer::Cancel:
                return;
            case Answer::Yes:
                m_options.DeleteSource = false;
                m_window.ShowDeleteSourceMark(false);
                break;
            case Answer::No:
                break;
        }
    }

    if (m_dropSerial != dropSerial) {
        // Another drop came while the question was open; it has run its own batch.
        return;
    }
    CancelRequested = false;
    FileIndex = 0;

    if (m_files.empty()) {
        return;
    }
    switch (BatchKindOf(m_files.front())) {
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
    if (!m_services.EncoderExists(m_options.Encoder)) {
        m_window.ShowInformation(batch_text::kEncoderMissing,
                                 kind == BatchKind::Encode ? batch_text::kEncoderMissingCaption
                                                           : batch_text::kDecoderMissingCaption);
        return;
    }
    // A nested drop replaces the list; this batch then ends after its current file instead of
    // converting another drop's files as its own kind.
    const unsigned dropSerial = m_dropSerial;
    while (FileIndex >= 0 && static_cast<std::size_t>(FileIndex) < m_files.size()) {
        if (!ConvertOne(kind, dropSerial)) {
            return;
        }
    }
}

bool TBatch::ConvertOne(BatchKind kind, unsigned dropSerial) {
    IdleLookOnError idleOnError(m_window);
    m_window.ShowBusyLook();

    const std::string source = m_files[static_cast<std::size_t>(FileIndex)];
    const std::string outputDir = m_options.OutputDir;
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
        m_window.ReportFileProblem(source, "Skipped: " + skipReason + ".");
    }

    ++FileIndex;
    idleOnError.Disarm();
    m_window.ShowIdleLook();
    if (CancelRequested || end == RunEnd::Quitting) {
        return false;
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (m_options.DeleteSource && end == RunEnd::Converted) {
        std::string error;
        if (!m_services.RecycleFile(source, error)) {
            m_window.ReportFileProblem(
                source, "Converted, but the source could not be moved to the trash: " + error +
                            ". It stays where it is.");
        }
    }
    return m_dropSerial == dropSerial;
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
    std::string problem = InputProblem(
        source, kind, kind == BatchKind::Encode && AsksForRawInput(m_options.Switches));
    if (!problem.empty()) {
        return problem;
    }
    // Nothing already at the output path is ever overwritten: it goes to the trash first, where
    // it can be restored from. A link is moved itself, never followed.
    if (PathOccupied(output)) {
        std::string error;
        if (!m_services.RecycleFile(output, error)) {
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
            ? EncodeCommand(m_options.Encoder, m_options.Switches, source, output)
            : DecodeCommand(m_options.Encoder, source, output);
    const std::unique_ptr<RunConsole> console =
        m_window.OpenEncoderConsole(source, command.program + command.display, m_options.Minimize);
    if (!note.empty()) {
        console->Append(note);
    }
    const char* failedText =
        kind == BatchKind::Encode ? batch_text::kEncodingFailed : batch_text::kDecodingFailed;

    RunOutcome outcome;
    {
        const InUseDuringRun inUse(m_inUse, source, output);
        try {
            outcome = m_services.ExecAppWait(command, *console);
        } catch (const std::exception&) {
            m_window.ShowMessage(failedText);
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
        m_window.ShowMessage(failedText);
    }
    return failure.empty() ? RunEnd::Converted : RunEnd::Failed;
}

bool TBatch::InUse(const std::string& path) const {
    for (const std::string& busy : m_inUse) {
        if (SameFile(busy, path)) {
            return true;
        }
    }
    return false;
}

}  // namespace quaddle
