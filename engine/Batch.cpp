#include "Batch.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AudioCheck.h"
#include "FileServices.h"

namespace quaddle {

namespace {

// The last lines of a failed run's output that its entry shows.
constexpr int kTailLines = 12;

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
            return std::string(batch_text::kEncoderNotStarted) + ": " + outcome.error;
        case RunOutcome::State::Killed:
            return "the encoder was stopped by signal " + std::to_string(outcome.signal);
        case RunOutcome::State::Exited:
            if (outcome.exitStatus != 0) {
                return "the encoder ended with status " + std::to_string(outcome.exitStatus);
            }
            break;
        case RunOutcome::State::LeftRunning:
            break;
    }
    return {};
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

// A file descriptor that is closed when it goes out of scope.
class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The console's title: the file, how far the batch is, and whose window it is.
std::string ConsoleTitle(const std::string& source, int number, int count) {
    return ExtractFileName(source) + " - " + std::to_string(number) + " of " +
           std::to_string(count) + " - Quaddle";
}

}  // namespace

TBatch::TBatch(TOptions& options, BatchWindow& window, EncoderServices& services)
    : m_options(options), m_window(window), m_services(services) {}

void TBatch::fdFilesDrop(std::vector<std::string> files) {
    // The drop list is replaced by every drop, before anything is asked.
    m_files = std::move(files);
    const std::vector<std::string> dropped = m_files;
    const unsigned dropSerial = ++m_dropSerial;

    if (m_options.DeleteSource && !m_quitting) {
        switch (m_window.AskQuestion(batch_text::kDeleteQuestion, batch_text::kDeleteCaption)) {
            case Answer::Cancel:
                AccountDropped(dropSerial, dropped, batch_text::kQuestionCancelled);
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
        AccountDropped(dropSerial, dropped, batch_text::kDropDuringQuestion);
        return;
    }
    if (m_quitting) {
        AccountDropped(dropSerial, dropped, batch_text::kClosed);
        return;
    }
    CancelRequested = false;
    FileIndex = 0;

    if (dropped.empty()) {
        return;
    }
    DropBatch batch;
    batch.drop = dropSerial;
    batch.summary.drop = dropSerial;
    batch.entries = ExpandFolders(dropped);
    m_window.DropStarted(dropSerial, batch.entries.size());
    const DropEntry* first = nullptr;
    for (const DropEntry& entry : batch.entries) {
        if (entry.folderSkipped.empty()) {
            ++batch.files;
            first = first != nullptr ? first : &entry;
        }
    }
    const BatchKind kind = first != nullptr ? BatchKindOf(first->path) : BatchKind::None;
    switch (kind) {
        case BatchKind::Encode:
            Encode(batch);
            break;
        case BatchKind::Decode:
            Decode(batch);
            break;
        case BatchKind::None:
            // The first file decides the batch's kind; a first file of neither kind converts
            // nothing, and the user learns why.
            AccountRest(batch, first == nullptr
                                   ? std::string()
                                   : "the drop's first file, " + ExtractFileName(first->path) +
                                         ", is neither a WAV nor an MP3 file, so nothing in the "
                                         "drop was converted");
            EndBatch(batch);
            break;
    }
}

void TBatch::Encode(DropBatch& batch) {
    Run(BatchKind::Encode, batch);
}

void TBatch::Decode(DropBatch& batch) {
    Run(BatchKind::Decode, batch);
}

void TBatch::Run(BatchKind kind, DropBatch& batch) {
    if (!m_services.EncoderExists(m_options.Encoder)) {
        m_window.ShowInformation(batch_text::kEncoderMissing,
                                 kind == BatchKind::Encode ? batch_text::kEncoderMissingCaption
                                                           : batch_text::kDecoderMissingCaption);
        AccountRest(batch, batch_text::kEncoderNotFound);
        EndBatch(batch);
        return;
    }
    try {
        while (batch.next < batch.entries.size()) {
            if (!ConvertOne(kind, batch)) {
                break;
            }
        }
    } catch (const std::exception& error) {
        AccountRest(batch, batch_text::kErrorEnded + std::string(error.what()));
        EndBatch(batch);
        throw;
    }
    AccountRest(batch, batch.endReason);
    EndBatch(batch);
}

bool TBatch::ConvertOne(BatchKind kind, DropBatch& batch) {
    const DropEntry& entry = batch.entries[batch.next];
    if (!entry.folderSkipped.empty()) {
        Account(batch, entry.path, FileEnd::How::Skipped, entry.folderSkipped);
        ++batch.next;
        return true;
    }
    if (m_quitting) {
        batch.endReason = batch_text::kClosed;
        return false;
    }
    const std::string source = entry.path;
    IdleLookOnError idleOnError(m_window);
    m_window.ShowBusyLook(source, ++batch.started, batch.files);

    const std::string outputDir = m_options.OutputDir;
    if (!outputDir.empty() && !IsDirectory(outputDir)) {
        CreateDirectoryPath(outputDir);
    }
    const std::string output = OutputPathFor(source, kind, outputDir);

    std::string note;
    OwnOutput own;
    const std::string skipReason = ReasonToSkip(kind, batch, source, output, own, note);
    RunEnd end = RunEnd::Skipped;
    if (skipReason.empty()) {
        end = RunEncoder(kind, batch, source, output, own, note);
    } else {
        Account(batch, source, FileEnd::How::Skipped, skipReason);
    }

    ++FileIndex;
    ++batch.next;
    idleOnError.Disarm();
    m_window.ShowIdleLook();
    switch (end) {
        case RunEnd::Quitting:
            batch.endReason = batch_text::kClosed;
            return false;
        case RunEnd::NotStarted:
            batch.endReason = batch_text::kEncoderNotStarted;
            return false;
        default:
            break;
    }
    if (CancelRequested) {
        batch.endReason = batch_text::kCancelled;
        return false;
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (m_options.DeleteSource && end == RunEnd::Converted) {
        std::string error;
        if (!m_services.RecycleFile(source, error)) {
            m_window.ReportFileProblem(
                source, "Converted, but the source could not be moved to the trash: " + error +
                            (PathOccupied(source) ? ". It stays where it is." : "."));
        }
    }
    if (m_dropSerial != batch.drop) {
        batch.endReason = batch_text::kReplaced;
        return false;
    }
    return true;
}

std::string TBatch::ReasonToSkip(BatchKind kind, DropBatch& batch, const std::string& source,
                                 const std::string& output, OwnOutput& own, std::string& note) {
    // The encoder would overwrite the very file it reads: a file of the other kind than the
    // batch makes.
    if (SameFile(source, output)) {
        return kind == BatchKind::Encode ? batch_text::kMp3InEncodeDrop
                                         : batch_text::kWavInDecodeDrop;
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
        ++batch.summary.earlierFilesTrashed;
        m_window.ReportNote(output, "an earlier file at this path was moved to the trash before " +
                                        ExtractFileName(source) + " was converted");
    }
    // The run's output is made here, so that afterwards only this very file is verified, kept or
    // removed, whatever another program puts at the path meanwhile.
    const OpenFile made(
        ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat info {};
    if (made.Get() < 0 || ::fstat(made.Get(), &info) != 0) {
        return "its output file " + output + " could not be made: " + std::strerror(errno);
    }
    own = {info.st_dev, info.st_ino};
    return {};
}

namespace {

// Whether the file at `path` (not following a link) is the one with that device and inode.
bool IsFile(const std::string& path, dev_t device, ino_t inode) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// Why this run's own output file, still at its path, is no result, or empty. The checks read the
// file through a descriptor, so that nothing put at the path meanwhile is mistaken for it.
std::string OwnOutputProblem(const std::string& output, dev_t device, ino_t inode, BatchKind kind,
                             const std::string& source) {
    const OpenFile result(::open(output.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (result.Get() < 0 || ::fstat(result.Get(), &info) != 0) {
        return std::string("the output cannot be read: ") + std::strerror(errno);
    }
    if (info.st_dev != device || info.st_ino != inode) {
        return "the output file was replaced during the run";
    }
    if (info.st_size == 0) {
        return "the encoder wrote no output file";
    }
    return OutputProblem(result.Get(), kind, source);
}

}  // namespace

TBatch::RunEnd TBatch::RunEncoder(BatchKind kind, DropBatch& batch, const std::string& source,
                                  const std::string& output, const OwnOutput& own,
                                  const std::string& note) {
    const EncoderCommand command =
        kind == BatchKind::Encode
            ? EncodeCommand(m_options.Encoder, m_options.Switches, source, output)
            : DecodeCommand(m_options.Encoder, source, output);
    const std::unique_ptr<RunConsole> console = m_window.OpenEncoderConsole(
        source, ConsoleTitle(source, batch.started, batch.files), m_options.Minimize);
    // The command stays the console's first line, as a terminal would show it.
    console->Append(command.program + command.display + "\n");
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
        console->Finish();
        Account(batch, source, FileEnd::How::NotConverted, batch_text::kClosedWhileRunning);
        return RunEnd::Quitting;
    }

    // Success is what the output shows, not only what the encoder says: lame reports success
    // after a short write to a full disk, or when its switches made it write nothing. Only the
    // file this batch made is looked at; anything else at the path is another program's.
    std::string failure = RunFailure(outcome);
    const bool ours = IsFile(output, own.device, own.inode);
    const bool occupied = PathOccupied(output);
    if (failure.empty()) {
        if (!occupied) {
            failure = "its output file " + output + " was moved away or removed during the run";
        } else if (!ours) {
            failure = "the output file was replaced during the run";
        } else {
            failure = OwnOutputProblem(output, own.device, own.inode, kind, source);
        }
    }
    if (!failure.empty()) {
        if (ours) {
            // A failed run's output is no result, and the file is this run's own.
            struct stat info {};
            const bool wroteSomething = ::lstat(output.c_str(), &info) == 0 && info.st_size > 0;
            if (::unlink(output.c_str()) == 0 && wroteSomething) {
                failure += "; the incomplete output was removed";
            }
        } else if (occupied) {
            failure += "; the file now at " + output + " is another program's and was left alone";
        }
    }
    const std::vector<std::string> tail =
        failure.empty() ? std::vector<std::string>() : console->LastLines(kTailLines);
    console->Finish();
    Account(batch, source, failure.empty() ? FileEnd::How::Converted : FileEnd::How::NotConverted,
            failure, tail);
    if (!outcome.Started()) {
        m_window.ShowMessage(failedText);
        return RunEnd::NotStarted;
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

void TBatch::Account(DropBatch& batch, const std::string& path, FileEnd::How how,
                     const std::string& reason, std::vector<std::string> outputTail) {
    if (how == FileEnd::How::Converted) {
        ++batch.summary.converted;
    } else {
        ++batch.summary.notConverted;
    }
    m_window.FileEnded({batch.drop, path, how, reason, std::move(outputTail)});
}

void TBatch::AccountRest(DropBatch& batch, const std::string& reason) {
    for (; batch.next < batch.entries.size(); ++batch.next) {
        const DropEntry& entry = batch.entries[batch.next];
        if (!entry.folderSkipped.empty()) {
            Account(batch, entry.path, FileEnd::How::Skipped, entry.folderSkipped);
        } else {
            Account(batch, entry.path, FileEnd::How::NotConverted, reason);
        }
    }
}

void TBatch::AccountDropped(unsigned drop, const std::vector<std::string>& paths,
                            const std::string& reason) {
    if (paths.empty()) {
        return;
    }
    m_window.DropStarted(drop, paths.size());
    for (const std::string& path : paths) {
        m_window.FileEnded({drop, path, FileEnd::How::NotConverted, reason, {}});
    }
}

void TBatch::EndBatch(DropBatch& batch) {
    batch.summary.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - batch.start);
    m_window.BatchEnded(batch.summary);
}

}  // namespace quaddle
