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

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// Why a run that ended is no success, or empty when it ended by itself with status 0.
WhyNot RunFailure(const RunOutcome& outcome) {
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

// Whether the file at `path` (not following a link) is the one with that device and inode.
bool IsFile(const std::string& path, dev_t device, ino_t inode) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

// Why this run's own output file, still at its path, is no result, or empty. The checks read the
// file through a descriptor, so that nothing put at the path meanwhile is mistaken for it.
WhyNot OwnOutputProblem(const std::string& output, dev_t device, ino_t inode, BatchKind kind,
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

TBatch::TBatch(TOptions& options, BatchWindow& window, EncoderServices& services)
    : m_options(options), m_window(window), m_services(services) {}

TBatch::~TBatch() = default;

void TBatch::Drop(std::vector<std::string> paths) {
    // The drop list is replaced by every drop, before anything is asked.
    m_files = std::move(paths);
    const std::vector<std::string> dropped = m_files;
    const unsigned dropSerial = ++m_dropSerial;
    // A drop during a batch ends it once its running files have ended, whether or not the drop
    // starts a batch of its own: it never goes on through another drop's files.
    for (DropBatch& earlier : m_batches) {
        Close(earlier, batch_text::kReplaced);
    }

    if (m_options.DeleteSource && !m_quitting) {
        ++m_asking;
        const Answer answer =
            m_window.AskQuestion(batch_text::kDeleteQuestion, batch_text::kDeleteCaption);
        --m_asking;
        switch (answer) {
            case Answer::Cancel:
                EndUnconverted(dropSerial, dropped, batch_text::kQuestionCancelled, true);
                Pump();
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
        // Another drop came while the question was open; it has its own batch.
        EndUnconverted(dropSerial, dropped, batch_text::kDropDuringQuestion, false);
        return;
    }
    if (m_quitting) {
        EndUnconverted(dropSerial, dropped, batch_text::kClosed, true);
        return;
    }
    m_cancelRequested = false;
    m_fileIndex = 0;

    if (dropped.empty()) {
        EndUnconverted(dropSerial, dropped, {}, false);
        Pump();
        return;
    }
    DropBatch& batch = m_batches.emplace_back();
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
    batch.kind = first != nullptr ? BatchKindOf(first->path) : BatchKind::None;
    if (batch.kind == BatchKind::None) {
        // The first file decides the batch's kind; a first file of neither kind converts
        // nothing, and the user learns why.
        Close(batch, first == nullptr
                         ? std::string()
                         : "the drop's first file, " + ExtractFileName(first->path) +
                               ", is neither a WAV nor an MP3 file, so nothing in the drop was "
                               "converted");
    } else if (!m_services.EncoderExists(m_options.Encoder)) {
        // The encoder is looked for once per batch, before its first file.
        m_window.ShowInformation(batch_text::kEncoderMissing,
                                 batch.kind == BatchKind::Encode
                                     ? batch_text::kEncoderMissingCaption
                                     : batch_text::kDecoderMissingCaption);
        Close(batch, batch_text::kEncoderNotFound);
    }
    Pump();
}

void TBatch::Quit() {
    m_quitting = true;
    // The running encoders finish their files on their own, unchecked.
    std::list<Job> left = std::move(m_jobs);
    m_jobs.clear();
    for (Job& job : left) {
        --job.batch->running;
        job.console->Finish();
        Account(*job.batch, job.source, FileEnd::How::NotConverted,
                batch_text::kClosedWhileRunning);
    }
    for (DropBatch& batch : m_batches) {
        Close(batch, batch_text::kClosed);
    }
    // Ended now, whatever dialog is open: the program is going.
    while (EndDoneBatches()) {
    }
}

void TBatch::Pump() {
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    for (;;) {
        m_pumpAgain = false;
        // A modal dialog holds the batch, as it did while the batch waited for its encoder.
        m_held = m_window.HoldForModalDialog([this] { Pump(); });
        if (m_held) {
            break;
        }
        if (FinishEndedJob() || StartFiles() || EndDoneBatches()) {
            continue;
        }
        if (!m_pumpAgain) {
            break;
        }
    }
    m_pumping = false;
}

bool TBatch::FinishEndedJob() {
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->outcome) {
            // Taken out first: what finishing it shows may let other runs end meanwhile.
            Job job = std::move(*it);
            m_jobs.erase(it);
            Finish(job);
            return true;
        }
    }
    return false;
}

bool TBatch::StartFiles() {
    for (DropBatch& batch : m_batches) {
        if (batch.closing || batch.next >= batch.entries.size()) {
            continue;
        }
        if (m_cancelRequested) {
            Close(batch, batch_text::kCancelled);
            return true;
        }
        if (batch.running >= Slots()) {
            continue;
        }
        try {
            if (StartNext(batch) != Step::Wait) {
                return true;
            }
        } catch (const std::exception& error) {
            // An error ends the batch: its files not converted are listed, then the error is
            // reported as the application reports any.
            if (m_jobs.empty()) {
                m_window.ShowIdleLook();
            }
            Close(batch, batch_text::kErrorEnded + std::string(error.what()));
            batch.summary.error = error.what();
            return true;
        }
    }
    return false;
}

bool TBatch::EndDoneBatches() {
    for (auto it = m_batches.begin(); it != m_batches.end(); ++it) {
        DropBatch& batch = *it;
        if (batch.running > 0 || (!batch.closing && batch.next < batch.entries.size())) {
            continue;
        }
        AccountRest(batch, batch.endReason);
        BatchSummary summary = batch.summary;
        summary.took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - batch.start);
        summary.userEnded = m_quitting;
        m_batches.erase(it);
        m_window.BatchEnded(summary);
        if (!summary.error.empty()) {
            m_window.ShowErrorReport(summary.error);
        }
        return true;
    }
    return false;
}

TBatch::Step TBatch::StartNext(DropBatch& batch) {
    const DropEntry& entry = batch.entries[batch.next];
    if (!entry.folderSkipped.empty()) {
        Account(batch, entry.path, FileEnd::How::Skipped, entry.folderSkipped);
        ++batch.next;
        return Step::Done;
    }
    const std::string source = entry.path;
    const std::string outputDir = m_options.OutputDir;
    const std::string output = OutputPathFor(source, batch.kind, outputDir);
    // Files start in drop order; one whose source or output a run of this batch still holds
    // (the same name twice) waits for that run.
    const DropBatch* holder = nullptr;
    if ((InUse(source, &holder) && holder == &batch) ||
        (InUse(output, &holder) && holder == &batch)) {
        return Step::Wait;
    }

    m_window.ShowBusyLook(source, batch.started + 1, batch.files);
    if (!outputDir.empty() && !IsDirectory(outputDir)) {
        CreateDirectoryPath(outputDir);
    }
    ++batch.next;
    const int number = ++batch.started;

    std::string note;
    OwnOutput own;
    const WhyNot skip = ReasonToSkip(batch, source, output, own, note);
    if (skip) {
        Account(batch, source, FileEnd::How::Skipped, skip.Text());
        ++m_fileIndex;
        if (m_jobs.empty()) {
            m_window.ShowIdleLook();
        }
        return Step::Done;
    }

    const EncoderCommand command =
        batch.kind == BatchKind::Encode
            ? EncodeCommand(m_options.Encoder, m_options.Switches, source, output)
            : DecodeCommand(m_options.Encoder, source, output);
    Job& job = m_jobs.emplace_back();
    job.batch = &batch;
    job.source = source;
    job.output = output;
    job.own = own;
    job.console = m_window.OpenEncoderConsole(source, ConsoleTitle(source, number, batch.files),
                                              m_options.Minimize);
    // The command stays the console's first line, as a terminal would show it.
    job.console->Append(command.program + command.display + "\n");
    if (!note.empty()) {
        job.console->Append(note);
    }
    ++batch.running;
    job.run = m_services.StartEncoder(command, *job.console, [this, &job](const RunOutcome& end) {
        job.outcome = end;
        Pump();
    });
    return Step::Started;
}

WhyNot TBatch::ReasonToSkip(DropBatch& batch, const std::string& source, const std::string& output,
                            OwnOutput& own, std::string& note) {
    // The encoder would overwrite the very file it reads: a file of the other kind than the
    // batch makes.
    if (SameFile(source, output)) {
        return batch.kind == BatchKind::Encode ? batch_text::kMp3InEncodeDrop
                                               : batch_text::kWavInDecodeDrop;
    }
    if (InUse(source) || InUse(output)) {
        return "it or its output " + output + " is in use by a run that is still going";
    }
    WhyNot problem = InputProblem(
        source, batch.kind, batch.kind == BatchKind::Encode && AsksForRawInput(m_options.Switches));
    if (problem) {
        return problem;
    }
    // Nothing already at the output path is ever overwritten: it goes to the trash first, where
    // it can be restored from. A link is moved itself, never followed.
    if (PathOccupied(output)) {
        if (const WhyNot error = m_services.RecycleFile(output)) {
            return "the file already at " + output + " could not be moved to the trash (" +
                   error.Text() + ")";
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

void TBatch::Finish(Job& job) {
    DropBatch& batch = *job.batch;
    const RunOutcome outcome = *job.outcome;
    --batch.running;
    if (outcome.state == RunOutcome::State::LeftRunning) {
        // The application is quitting: the encoder runs on, unchecked, and no file starts any
        // more.
        job.console->Finish();
        Account(batch, job.source, FileEnd::How::NotConverted, batch_text::kClosedWhileRunning);
        Quit();
        return;
    }

    // Success is what the output shows, not only what the encoder says: lame reports success
    // after a short write to a full disk, or when its switches made it write nothing. Only the
    // file this batch made is looked at; anything else at the path is another program's.
    const std::string& output = job.output;
    std::string failure = RunFailure(outcome).Text();
    const bool ours = IsFile(output, job.own.device, job.own.inode);
    const bool occupied = PathOccupied(output);
    if (failure.empty()) {
        if (!occupied) {
            failure = "its output file " + output + " was moved away or removed during the run";
        } else if (!ours) {
            failure = "the output file was replaced during the run";
        } else {
            failure =
                OwnOutputProblem(output, job.own.device, job.own.inode, batch.kind, job.source)
                    .Text();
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
        failure.empty() ? std::vector<std::string>() : job.console->LastLines(kTailLines);
    job.console->Finish();
    Account(batch, job.source,
            failure.empty() ? FileEnd::How::Converted : FileEnd::How::NotConverted, failure, tail);
    if (!outcome.Started()) {
        m_window.ShowMessage(batch.kind == BatchKind::Encode ? batch_text::kEncodingFailed
                                                             : batch_text::kDecodingFailed);
        Close(batch, batch_text::kEncoderNotStarted);
    }

    ++m_fileIndex;
    if (m_jobs.empty()) {
        m_window.ShowIdleLook();
    }
    if (m_cancelRequested) {
        Close(batch, batch_text::kCancelled);
        return;
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (failure.empty() && m_options.DeleteSource) {
        if (const WhyNot error = m_services.RecycleFile(job.source)) {
            m_window.ReportFileProblem(
                job.source,
                "Converted, but the source could not be moved to the trash: " + error.Text() +
                    (PathOccupied(job.source) ? ". It stays where it is." : "."));
        }
    }
}

bool TBatch::InUse(const std::string& path, const DropBatch** batch) const {
    for (const Job& job : m_jobs) {
        if (SameFile(job.source, path) || SameFile(job.output, path)) {
            if (batch != nullptr) {
                *batch = job.batch;
            }
            return true;
        }
    }
    return false;
}

int TBatch::Slots() const {
    // Read at each start, as every option: a change applies from the next file on.
    return RunSlots(m_options);
}

void TBatch::Close(DropBatch& batch, const std::string& reason) {
    if (!batch.closing) {
        batch.closing = true;
        batch.endReason = reason;
    }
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

void TBatch::EndUnconverted(unsigned drop, const std::vector<std::string>& paths,
                            const std::string& reason, bool userEnded) {
    BatchSummary summary;
    summary.drop = drop;
    summary.userEnded = userEnded;
    if (!paths.empty()) {
        m_window.DropStarted(drop, paths.size());
    }
    for (const std::string& path : paths) {
        m_window.FileEnded({drop, path, FileEnd::How::NotConverted, reason, {}});
        ++summary.notConverted;
    }
    m_window.BatchEnded(summary);
}

}  // namespace quaddle
