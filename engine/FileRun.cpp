#include "FileRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <QCoreApplication>

#include "AudioCheck.h"
#include "BatchTexts.h"
#include "FileServices.h"
#include "Tags.h"
#include "Translation.h"

namespace quaddle {

namespace {

// The last lines of a failed run's output that its entry shows.
constexpr int kTailLines = 12;

// Why a run that ended is no success, or empty when it ended by itself with status 0.
WhyNot RunFailure(const RunOutcome& outcome) {
    switch (outcome.state) {
        case RunOutcome::State::NotStarted:
            return batch_text::Said(batch_text::kEncoderNotStartedWhy, {outcome.error});
        case RunOutcome::State::Killed:
            return Filled(
                QCoreApplication::translate("FileRun", "the encoder was stopped by signal %1"),
                {std::to_string(outcome.signal)});
        case RunOutcome::State::Exited:
            if (outcome.exitStatus != 0) {
                return Filled(
                    QCoreApplication::translate("FileRun", "the encoder ended with status %1"),
                    {std::to_string(outcome.exitStatus)});
            }
            break;
        case RunOutcome::State::LeftRunning:
            break;
    }
    return {};
}

}  // namespace

TFileRun::TFileRun(Plan plan, BatchWindow& window, EncoderServices& services)
    : m_plan(std::move(plan)), m_window(window), m_services(services) {}

TFileRun::~TFileRun() = default;

WhyNot TFileRun::Claim() {
    const std::string& output = m_plan.output;
    // Nothing already at the output path is ever overwritten: it goes to the trash first, where
    // it can be restored from. A link is moved itself, never followed.
    if (PathOccupied(output)) {
        if (const WhyNot error = m_services.RecycleFile(output)) {
            return Filled(
                QCoreApplication::translate(
                    "FileRun", "the file already at %1 could not be moved to the trash (%2)"),
                {output, error.Text()});
        }
        m_claimNote = Filled(QCoreApplication::translate(
                                 "FileRun", "The file already at %1 was moved to the trash."),
                             {output}) +
                      "\n";
        m_earlierFileTrashed = true;
        m_window.ReportNote(
            output,
            Filled(
                QCoreApplication::translate(
                    "FileRun",
                    "an earlier file at this path was moved to the trash before %1 was converted"),
                {ExtractFileName(m_plan.source)}));
    }
    // The run makes its output itself and holds it open to the end, so that afterwards only this
    // very file is verified, kept or removed: while it is held, no other file can take its inode.
    TUniqueFd made(
        ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!made.Valid()) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Filled(
            QCoreApplication::translate("FileRun", "its output file %1 could not be made: %2"),
            {output, error});
    }
    m_output = std::move(made);
    m_state = State::Claimed;
    return {};
}

void TFileRun::Start(const EncoderCommand& command, const std::string& title, bool minimized,
                     std::function<void()> ended) {
    // Held to the end of the run, so that only the file that was converted can go to the trash:
    // another file renamed to its path meanwhile cannot take its inode.
    m_sourceEntry.Reset(::open(m_plan.source.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    m_sourceData.Reset(::open(m_plan.source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    m_console = m_window.OpenEncoderConsole(m_plan.source, title, minimized);
    // The command stays the console's first line, as a terminal would show it.
    m_console->Append(command.program + command.display + "\n");
    if (!m_claimNote.empty()) {
        m_console->Append(m_claimNote);
    }
    m_state = State::Running;
    m_run = m_services.StartEncoder(command, *m_console,
                                    [this, ended = std::move(ended)](const RunOutcome& outcome) {
                                        m_outcome = outcome;
                                        m_state = State::Ended;
                                        ended();
                                    });
}

namespace {

// Whether `path`, not following a link, names the file held open as `fd`.
bool PathNames(const std::string& path, const TUniqueFd& fd) {
    struct stat atPath {};
    struct stat held {};
    return fd.Valid() && ::lstat(path.c_str(), &atPath) == 0 && ::fstat(fd.Get(), &held) == 0 &&
           atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino;
}

}  // namespace

bool TFileRun::OutputStillOurs() const {
    return PathNames(m_plan.output, m_output);
}

bool TFileRun::SourceStillOurs() const {
    return PathNames(m_plan.source, m_sourceEntry);
}

WhyNot TFileRun::ResultProblem() const {
    // Read through the descriptor the run made: nothing put at the path meanwhile is mistaken for
    // the result.
    struct stat info {};
    if (::fstat(m_output.Get(), &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        return Filled(QCoreApplication::translate("FileRun", "the output cannot be read: %1"),
                      {error});
    }
    if (info.st_size == 0) {
        return Filled(QCoreApplication::translate("FileRun", "the encoder wrote no output file"));
    }
    // A decode is measured by the MP3 that the encoder read.
    return OutputProblem(m_output.Get(), m_plan.kind, m_sourceData.Get());
}

TFileRun::End TFileRun::Finish(bool trashSource) {
    // Success is what the output shows, not only what the encoder says: lame reports success
    // after a short write to a full disk, or when its switches made it write nothing. Only the
    // file this run made is looked at; anything else at the path is another program's.
    const std::string& output = m_plan.output;
    const RunOutcome outcome = m_outcome.value_or(RunOutcome{});
    std::string failure = RunFailure(outcome).Text();
    const bool ours = OutputStillOurs();
    const bool occupied = PathOccupied(output);
    if (failure.empty()) {
        if (!occupied) {
            failure = Filled(
                QCoreApplication::translate(
                    "FileRun", "its output file %1 was moved away or removed during the run"),
                {output});
        } else if (!ours) {
            failure = Filled(QCoreApplication::translate(
                "FileRun", "the output file was replaced during the run"));
        } else {
            // The tags go in first, so that what is verified is the file as it will stay.
            CopySourceTags();
            failure = ResultProblem().Text();
        }
    }
    if (!failure.empty()) {
        if (ours) {
            // A failed run's output is no result, and the file is this run's own.
            struct stat info {};
            const bool wroteSomething = ::fstat(m_output.Get(), &info) == 0 && info.st_size > 0;
            if (::unlink(output.c_str()) == 0 && wroteSomething) {
                failure = Filled(
                    QCoreApplication::translate("FileRun", "%1; the incomplete output was removed"),
                    {failure});
            }
        } else if (occupied) {
            failure = Filled(
                QCoreApplication::translate(
                    "FileRun", "%1; the file now at %2 is another program's and was left alone"),
                {failure, output});
        }
    }
    End end;
    end.encoderStarted = outcome.Started();
    if (!failure.empty()) {
        end.how = FileEnd::How::NotConverted;
        end.reason = failure;
        end.outputTail = m_console->LastLines(kTailLines);
    }
    m_console->Finish();
    m_state = State::Finished;
    if (failure.empty() && !m_tagNote.empty()) {
        m_window.ReportNote(m_plan.source,
                            Filled(QCoreApplication::translate(
                                       "FileRun", "converted, but not every tag was copied: %1"),
                                   {m_tagNote}));
    }
    // A source goes to the trash only after its own conversion succeeded.
    if (failure.empty() && trashSource) {
        TrashSource();
    }
    m_output.Reset();
    m_sourceEntry.Reset();
    m_sourceData.Reset();
    return end;
}

void TFileRun::CopySourceTags() {
    if (!m_sourceData.Valid()) {
        m_tagNote = Filled(
            QCoreApplication::translate("FileRun", "the tags (the source could not be read)"));
        return;
    }
    const TagCopy copy = CopyTags(m_sourceData.Get(), m_output.Get(), m_plan.kind);
    for (const std::string& what : copy.notCopied) {
        m_tagNote += (m_tagNote.empty() ? "" : "; ") + what;
    }
}

void TFileRun::TrashSource() {
    const std::string& source = m_plan.source;
    if (PathOccupied(source) && !SourceStillOurs()) {
        m_window.ReportNote(source, Filled(QCoreApplication::translate(
                                        "FileRun",
                                        "converted, but another file took its place during the "
                                        "run; that file was not converted and stays where it is")));
        return;
    }
    if (const WhyNot error = m_services.RecycleFile(source)) {
        m_window.ReportFileProblem(
            source,
            PathOccupied(source)
                ? Filled(QCoreApplication::translate("FileRun",
                                                     "Converted, but the source could not be moved "
                                                     "to the trash: %1. It stays where it is."),
                         {error.Text()})
                : Filled(QCoreApplication::translate(
                             "FileRun",
                             "Converted, but the source could not be moved to the trash: %1."),
                         {error.Text()}));
    }
}

bool TFileRun::CatchUpWithTheEncoder() {
    if (m_state == State::Running && m_run) {
        if (const std::optional<RunOutcome> outcome = m_run->EndedByNow()) {
            m_outcome = outcome;
            m_state = State::Ended;
        }
    }
    return m_state == State::Ended;
}

TFileRun::End TFileRun::LeaveRunning() {
    m_console->Finish();
    m_run.reset();
    m_output.Reset();
    m_sourceEntry.Reset();
    m_sourceData.Reset();
    m_state = State::Finished;
    return {
        FileEnd::How::NotConverted, batch_text::Said(batch_text::kClosedWhileRunning), {}, true};
}

}  // namespace quaddle
