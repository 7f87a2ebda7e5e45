#include "Batch.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <QCoreApplication>

#include "AudioCheck.h"
#include "FileServices.h"
#include "Translation.h"

namespace quaddle {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The console's title: the file, how far the batch is, and whose window it is.
std::string ConsoleTitle(const std::string& source, int number, int count) {
    return Filled(QCoreApplication::translate("Batch", "%1 - %2 of %3 - Quaddle"),
                  {ExtractFileName(source), std::to_string(number), std::to_string(count)});
}

}  // namespace

TBatch::TBatch(TOptions& options, BatchWindow& window, EncoderServices& services)
    : m_options(options), m_window(window), m_services(services) {}

TBatch::~TBatch() = default;

void TBatch::Drop(std::vector<std::string> paths) {
    DropFrom(std::move(paths), false);
}

void TBatch::HandOver(std::vector<std::string> paths) {
    DropFrom(std::move(paths), true);
}

namespace {

// What a drop makes. The first file decides, but for a dropped folder: a folder of converted
// pairs lists "take 1.mp3" before "take 1.wav", and must not decode over its WAV masters, so a
// first folder that holds a WAV makes MP3s, and WAVs only when it holds MP3s alone.
BatchKind KindOfDrop(const std::vector<std::string>& dropped, const std::vector<DropEntry>& entries,
                     const DropEntry* first) {
    if (first == nullptr) {
        return BatchKind::None;
    }
    if (first->dropped == 0 && first->path != dropped.front()) {
        for (const DropEntry& entry : entries) {
            if (entry.dropped == 0 && entry.folderSkipped.empty() &&
                BatchKindOf(entry.path) == BatchKind::Encode) {
                return BatchKind::Encode;
            }
        }
        return BatchKind::Decode;
    }
    return BatchKindOf(first->path);
}

void AddFileId(std::set<std::pair<dev_t, ino_t>>& ids, const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        ids.insert({info.st_dev, info.st_ino});
    }
    if (::stat(path.c_str(), &info) == 0) {
        ids.insert({info.st_dev, info.st_ino});
    }
}

}  // namespace

void TBatch::DropFrom(std::vector<std::string> paths, bool handOver) {
    // The drop list is replaced by every drop, before anything is asked.
    m_files = std::move(paths);
    const std::vector<std::string> dropped = m_files;
    const unsigned dropSerial = ++m_dropSerial;
    // A drop during a batch ends it once its running files have ended, whether or not the drop
    // starts a batch of its own: it never goes on through another drop's files.
    for (DropBatch& earlier : m_batches) {
        Close(earlier, batch_text::Said(batch_text::kReplaced));
    }

    if (m_options.DeleteSource && !m_quitting) {
        ++m_asking;
        const Answer answer =
            m_window.AskQuestion(batch_text::kDeleteQuestion, batch_text::kDeleteCaption);
        --m_asking;
        switch (answer) {
            case Answer::Cancel:
                EndUnconverted(dropSerial, dropped,
                               batch_text::Said(batch_text::kQuestionCancelled), true);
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
        EndUnconverted(dropSerial, dropped, batch_text::Said(batch_text::kDropDuringQuestion),
                       false);
        return;
    }
    if (m_quitting) {
        EndUnconverted(dropSerial, dropped, batch_text::Said(batch_text::kClosed), true);
        return;
    }
    m_cancelRequested = false;
    m_fileIndex = 0;

    if (dropped.empty()) {
        EndUnconverted(dropSerial, dropped, {}, false);
        Pump();
        return;
    }
    DropBatch batch;
    batch.drop = dropSerial;
    batch.summary.drop = dropSerial;
    batch.entries = ExpandFolders(dropped);
    const DropEntry* first = nullptr;
    for (const DropEntry& entry : batch.entries) {
        if (entry.folderSkipped.empty()) {
            ++batch.files;
            first = first != nullptr ? first : &entry;
        }
    }
    batch.kind = KindOfDrop(dropped, batch.entries, first);
    if (batch.kind == BatchKind::Decode) {
        for (const DropEntry& entry : batch.entries) {
            if (entry.folderSkipped.empty()) {
                AddFileId(batch.dropFiles, entry.path);
            }
        }
    }
    // The encoder is looked for once per batch, before its first file.
    const bool encoderFound =
        batch.kind == BatchKind::None || m_services.EncoderExists(m_options.Encoder);

    std::string closeReason;
    if (handOver && encoderFound && batch.kind != BatchKind::None) {
        // Files from outside the window replace nothing unasked; the question comes before
        // anything runs.
        batch.mayReplace = false;
        batch.notReplaced = batch_text::kOccupiedNotAsked;
        if (const int count = WouldReplace(batch); count > 0) {
            ++m_asking;
            const ReplaceAnswer answer = m_window.AskReplace(
                batch_text::ReplaceQuestion(count), batch_text::Said(batch_text::kReplaceCaption));
            --m_asking;
            if (m_dropSerial != dropSerial) {
                closeReason = batch_text::Said(batch_text::kDropDuringQuestion);
            } else if (m_quitting) {
                closeReason = batch_text::Said(batch_text::kClosed);
            } else if (answer == ReplaceAnswer::Cancel) {
                closeReason = batch_text::Said(batch_text::kReplaceCancelled);
                batch.summary.userEnded = true;
            }
            batch.mayReplace = answer == ReplaceAnswer::Replace;
            batch.notReplaced = batch_text::kOccupiedSkipped;
        }
    }

    DropBatch& added = m_batches.emplace_back(std::move(batch));
    std::vector<std::string> files;
    files.reserve(added.entries.size());
    for (const DropEntry& entry : added.entries) {
        files.push_back(entry.path);
    }
    m_window.DropStarted(dropSerial, files);
    if (!closeReason.empty()) {
        Close(added, closeReason);
    } else if (added.kind == BatchKind::None) {
        // A first file of neither kind converts nothing, and the user learns why.
        Close(added, first == nullptr
                         ? std::string()
                         : Filled(QCoreApplication::translate(
                                      "Batch",
                                      "the drop's first file, %1, is neither a WAV nor an MP3 "
                                      "file, so nothing in the drop was converted"),
                                  {ExtractFileName(first->path)}));
    } else if (!encoderFound) {
        // The batch is closed before the box shows: the program may end while the box is open,
        // and the batch with it.
        const char* caption = added.kind == BatchKind::Encode ? batch_text::kEncoderMissingCaption
                                                              : batch_text::kDecoderMissingCaption;
        Close(added, batch_text::Said(batch_text::kEncoderNotFound));
        m_window.ShowInformation(batch_text::kEncoderMissing, caption);
    }
    Pump();
}

bool TBatch::DropHolds(const DropBatch& batch, const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 &&
           batch.dropFiles.count({info.st_dev, info.st_ino}) > 0;
}

int TBatch::WouldReplace(const DropBatch& batch) const {
    int count = 0;
    for (const DropEntry& entry : batch.entries) {
        if (!entry.folderSkipped.empty()) {
            continue;
        }
        const std::string output = OutputPathFor(entry.path, batch.kind, m_options.OutputDir);
        if (PathOccupied(output) && !ReasonToSkip(batch, entry.path, output, false)) {
            ++count;
        }
    }
    return count;
}

void TBatch::Quit() {
    m_quitting = true;
    std::list<Job> left = std::move(m_jobs);
    m_jobs.clear();
    for (Job& job : left) {
        --job.batch->running;
        // A run whose encoder has ended is verified as always, and a failed result removed; the
        // encoders still running finish their files on their own, unchecked. As after Cancel, no
        // source goes to the trash.
        const TFileRun::End end =
            job.run->CatchUpWithTheEncoder() ? job.run->Finish(false) : job.run->LeaveRunning();
        const TFileRun::Plan& plan = job.run->GetPlan();
        Account(*job.batch, plan.source, end.how, end.reason, end.outputTail, plan.output);
    }
    for (DropBatch& batch : m_batches) {
        Close(batch, batch_text::Said(batch_text::kClosed));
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
        if (it->run->GetState() == TFileRun::State::Ended) {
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
        if (batch.cancelled) {
            Close(batch, batch_text::Said(batch_text::kCancelled));
            return true;
        }
        if (!SlotFree(batch)) {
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
            Close(batch, batch_text::Said(batch_text::kErrorEnded, {error.what()}));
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

    auto run = std::make_unique<TFileRun>(TFileRun::Plan{batch.kind, source, output}, m_window,
                                          m_services);
    WhyNot skip = ReasonToSkip(batch, source, output, true);
    if (!skip) {
        skip = run->Claim();
        if (run->EarlierFileTrashed()) {
            ++batch.summary.earlierFilesTrashed;
        }
    }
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
    Job& job = m_jobs.emplace_back(Job{&batch, std::move(run)});
    ++batch.running;
    job.run->Start(command, ConsoleTitle(source, number, batch.files), m_options.Minimize,
                   [this] { Pump(); });
    return Step::Started;
}

WhyNot TBatch::ReasonToSkip(const DropBatch& batch, const std::string& source,
                            const std::string& output, bool replacing) const {
    // The encoder would overwrite the very file it reads: a file of the other kind than the
    // batch makes.
    if (SameFile(source, output)) {
        return batch_text::Said(batch.kind == BatchKind::Encode ? batch_text::kMp3InEncodeDrop
                                                                : batch_text::kWavInDecodeDrop);
    }
    // A decode never takes the place of a file the drop itself holds: it may be the WAV master
    // the MP3 was made from.
    if (batch.kind == BatchKind::Decode && DropHolds(batch, output)) {
        return batch_text::Said(batch_text::kDropHoldsItsWav);
    }
    if (InUse(source) || InUse(output)) {
        return Filled(QCoreApplication::translate(
                          "Batch", "it or its output %1 is in use by a run that is still going"),
                      {output});
    }
    if (WhyNot problem =
            InputProblem(source, batch.kind,
                         batch.kind == BatchKind::Encode && AsksForRawInput(m_options.Switches))) {
        return problem;
    }
    if (replacing && !batch.mayReplace && PathOccupied(output)) {
        return batch_text::Said(
            batch.notReplaced != nullptr ? batch.notReplaced : batch_text::kOccupied, {output});
    }
    return {};
}

void TBatch::Finish(Job& job) {
    DropBatch& batch = *job.batch;
    --batch.running;
    const TFileRun::End end = job.run->Finish(m_options.DeleteSource && !batch.cancelled);
    const TFileRun::Plan& plan = job.run->GetPlan();
    Account(batch, plan.source, end.how, end.reason, end.outputTail, plan.output);
    ++m_fileIndex;
    if (m_jobs.empty()) {
        m_window.ShowIdleLook();
    }
    if (!end.encoderStarted) {
        Close(batch, batch_text::Said(batch_text::kEncoderNotStarted));
    }
    if (batch.cancelled) {
        Close(batch, batch_text::Said(batch_text::kCancelled));
    }
    if (!end.encoderStarted) {
        // Last: the program may end while the box is open, and the batch with it.
        m_window.ShowMessage(batch.kind == BatchKind::Encode ? batch_text::kEncodingFailed
                                                             : batch_text::kDecodingFailed);
    }
}

bool TBatch::InUse(const std::string& path, const DropBatch** batch) const {
    for (const Job& job : m_jobs) {
        const TFileRun::Plan& plan = job.run->GetPlan();
        if (SameFile(plan.source, path) || SameFile(plan.output, path)) {
            if (batch != nullptr) {
                *batch = job.batch;
            }
            return true;
        }
    }
    return false;
}

bool TBatch::SlotFree(const DropBatch& batch) const {
    // Read at each start, as every option: a change applies from the next file on.
    const int slots = RunSlots(m_options);
    if (slots == 1) {
        // One at a time: a drop during a run starts its batch beside the interrupted run.
        return batch.running == 0;
    }
    // Otherwise the runs of every batch together never pass the option's number.
    return m_jobs.size() < static_cast<std::size_t>(slots);
}

void TBatch::Cancel() {
    // Cancel belongs to the batches going now, not to those of later drops.
    m_cancelRequested = true;
    for (DropBatch& batch : m_batches) {
        batch.cancelled = true;
    }
}

void TBatch::Close(DropBatch& batch, const std::string& reason) {
    if (!batch.closing) {
        batch.closing = true;
        batch.endReason = reason;
    }
}

void TBatch::Account(DropBatch& batch, const std::string& path, FileEnd::How how,
                     const std::string& reason, std::vector<std::string> outputTail,
                     std::string output) {
    if (how == FileEnd::How::Converted) {
        ++batch.summary.converted;
    } else {
        ++batch.summary.notConverted;
        output.clear();
    }
    m_window.FileEnded({batch.drop, path, how, reason, std::move(outputTail), std::move(output)});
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
        m_window.DropStarted(drop, paths);
    }
    for (const std::string& path : paths) {
        m_window.FileEnded({drop, path, FileEnd::How::NotConverted, reason, {}, {}});
        ++summary.notConverted;
    }
    m_window.BatchEnded(summary);
}

}  // namespace quaddle
