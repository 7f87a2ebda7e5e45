#include "BatchView.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <utility>

#include "AudioLength.h"
#include "Batch.h"
#include "ConsoleWindow.h"
#include "Dialogs.h"
#include "FileManager.h"
#include "PathRules.h"
#include "ReportWindow.h"
#include "Text.h"
#include "TraceFile.h"

namespace quaddle {

namespace {

using namespace Qt::StringLiterals;
using Clock = TBatchProgress::Clock;

// The texts of the batch's view.
namespace view_text {
// "Converting NAME (i of n)", the drop window's tooltip while files run.
QString Converting(const QString& name, int number, int count) {
    return QCoreApplication::translate("BatchView", "Converting %1 (%2 of %3)")
        .arg(name)
        .arg(number)
        .arg(count);
}
// Added to the tooltip once the batch has shown its speed: ", about 0:40 left".
QString TimeLeft(const QString& time) {
    return QCoreApplication::translate("BatchView", ", about %1 left").arg(time);
}
// Where the results went, the second line of the notification.
QString NextToSources(const QString& first, int more) {
    return more > 0
               ? QCoreApplication::translate("BatchView", "Next to the sources: %1 and %n more",
                                             nullptr, more)
                     .arg(first)
               : QCoreApplication::translate("BatchView", "Next to the sources: %1").arg(first);
}
QString InFolder(const QString& folder, const QString& first, int more) {
    return more > 0
               ? QCoreApplication::translate("BatchView", "In %1: %2 and %n more", nullptr, more)
                     .arg(folder, first)
               : QCoreApplication::translate("BatchView", "In %1: %2").arg(folder, first);
}
QString ShowFiles() {
    return QCoreApplication::translate("BatchView", "Show Files");
}
QString ShowDetails() {
    return QCoreApplication::translate("BatchView", "Show Details");
}
}  // namespace view_text

std::string Capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

// "0:40", "12:05", "1:02:03".
QString Duration(Clock::duration duration) {
    const auto seconds =
        std::max<long long>(std::chrono::round<std::chrono::seconds>(duration).count(), 1);
    const long long hours = seconds / 3600;
    const long long minutes = seconds / 60 % 60;
    const QString tail = u"%1"_s.arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail)
                     : u"%1:%2"_s.arg(minutes).arg(tail);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The time a file's length may take to measure while the batch runs, at each refresh.
constexpr auto kMeasureBudget = std::chrono::milliseconds(5);

}  // namespace

TBatchView::TBatchView(DropWindowLook& look, TTraceFile* trace)
    : m_look(look), m_trace(trace), m_consoles([this] { return m_look.DialogParent(); }) {
    if (m_trace != nullptr) {
        m_consoles.SetTextWatcher(
            [this](const QString& text) { Trace(trace::kConsoleText, text.toStdString()); });
        m_consoles.SetShownWatcher([this](const QStringList& panes) {
            if (panes.isEmpty()) {
                Trace(trace::kConsoleHidden);
            } else {
                Trace(trace::kConsoleShown, panes.join(QStringLiteral(" | ")).toStdString());
            }
        });
    }
    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(0);
    QObject::connect(&m_refreshSoon, &QTimer::timeout, [this] { RefreshProgress(); });
    m_tick.setInterval(1000);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { RefreshProgress(); });
}

TBatchView::~TBatchView() = default;

void TBatchView::Trace(std::string_view event, const std::string& details) {
    if (m_trace != nullptr) {
        m_trace->Write(event, details);
    }
}

void TBatchView::SetBlockedByDialog(bool blocked) {
    m_blockedByDialog = blocked;
    if (!blocked && m_resumeBatch) {
        // From the event loop: the dialog is still closing.
        QMetaObject::invokeMethod(
            m_look.DialogParent(),
            [this] {
                if (!m_blockedByDialog && m_resumeBatch) {
                    std::exchange(m_resumeBatch, nullptr)();
                }
            },
            Qt::QueuedConnection);
    }
}

TBatchView::Going* TBatchView::Find(unsigned drop) {
    const auto found = std::find_if(m_going.begin(), m_going.end(),
                                    [drop](const Going& going) { return going.drop == drop; });
    return found == m_going.end() ? nullptr : &*found;
}

void TBatchView::RefreshSoon() {
    if (!m_refreshSoon.isActive()) {
        m_refreshSoon.start();
    }
}

void TBatchView::RefreshProgress() {
    if (m_going.empty()) {
        return;
    }
    // The newest drop is the one whose files run; earlier ones only finish their runs.
    Going& newest = m_going.back();
    newest.progress.MeasureFor(kMeasureBudget);
    const Clock::time_point now = Clock::now();
    const double done = newest.progress.Done(now);
    m_launcher.Show(done);
    if (!m_busy) {
        return;
    }
    QString tooltip = m_progress;
    if (const auto left = newest.progress.TimeLeft(now)) {
        tooltip += view_text::TimeLeft(Duration(*left));
    }
    m_look.ShowProgress(tooltip, done);
    if (tooltip != m_tooltip) {
        m_tooltip = tooltip;
        Trace(trace::kTooltip, tooltip.toStdString());
    }
}

void TBatchView::ShowBusyLook(const std::string& source, int number, int count) {
    m_progress = view_text::Converting(ToDisplay(ExtractFileName(source)), number, count);
    if (!m_busy) {
        m_busy = true;
        m_look.ShowBusy();
        Trace(trace::kBusy);
    }
    RefreshSoon();
}

void TBatchView::ShowIdleLook() {
    if (m_busy) {
        m_busy = false;
        m_tooltip.clear();
        m_look.ShowIdle();
        Trace(trace::kIdle);
    }
}

Answer TBatchView::AskQuestion(const std::string& text, const std::string& caption) {
    using dialogs::Button;
    switch (dialogs::ShowMessageBox(m_look.DialogParent(), ToDisplay(text), ToDisplay(caption),
                                    dialogs::Icon::Question,
                                    {Button::Yes, Button::No, Button::Cancel})) {
        case Button::Yes:
            return Answer::Yes;
        case Button::Cancel:
            return Answer::Cancel;
        default:
            return Answer::No;
    }
}

ReplaceAnswer TBatchView::AskReplace(const std::string& text, const std::string& caption) {
    // Where nobody can answer, nothing is replaced.
    if (!dialogs::CanAsk()) {
        return ReplaceAnswer::SkipThose;
    }
    Trace(trace::kQuestion, caption);
    using dialogs::Button;
    switch (dialogs::ShowMessageBox(m_look.DialogParent(), ToDisplay(text), ToDisplay(caption),
                                    dialogs::Icon::Question,
                                    {Button::Replace, Button::SkipThose, Button::Cancel})) {
        case Button::Replace:
            return ReplaceAnswer::Replace;
        case Button::SkipThose:
            return ReplaceAnswer::SkipThose;
        default:
            return ReplaceAnswer::Cancel;
    }
}

void TBatchView::ShowDeleteSourceMark(bool marked) {
    m_look.ShowDeleteSourceMark(marked);
}

void TBatchView::ShowInformation(const std::string& text, const std::string& caption) {
    dialogs::ShowMessageBox(m_look.DialogParent(), ToDisplay(text), ToDisplay(caption),
                            dialogs::Icon::Information, {dialogs::Button::Ok});
}

void TBatchView::ShowMessage(const std::string& text) {
    dialogs::ShowMessage(ToDisplay(text));
}

void TBatchView::DropStarted(unsigned drop, const std::vector<std::string>& files) {
    Trace(trace::kDrop, std::to_string(drop) + ": " + std::to_string(files.size()) + " files");
    if (m_going.empty() && m_report) {
        m_report->BeginBatch();
    }
    m_going.push_back({drop, TBatchProgress(files, AudioSeconds), {}, {}});
    if (!m_tick.isActive()) {
        m_tick.start();
    }
}

std::unique_ptr<RunConsole> TBatchView::OpenEncoderConsole(const std::string& source,
                                                           const std::string& title,
                                                           bool minimized) {
    if (!m_going.empty()) {
        m_going.back().progress.Started(source, Clock::now());
    }
    return m_consoles.Open(ToDisplay(title), minimized);
}

void TBatchView::FileEnded(const FileEnd& end) {
    Going* going = Find(end.drop);
    if (going != nullptr) {
        going->progress.Ended(end.path, Clock::now());
        RefreshSoon();
    }
    const std::string drop = std::to_string(end.drop);
    switch (end.how) {
        case FileEnd::How::Converted:
            Trace(trace::kFileConverted, drop + " " + end.path);
            if (going != nullptr) {
                going->sources.push_back(end.path);
                going->results.push_back(end.output);
            }
            ReportWindow().Add(TReportWindow::Kind::Converted, ToDisplay(end.path),
                               ToDisplay(end.output));
            return;
        case FileEnd::How::Skipped: {
            Trace(trace::kFileSkipped, drop + " " + end.path + ": " + end.reason);
            Trace(trace::kProblem, end.path + ": Skipped: " + end.reason + ".");
            ReportWindow().Add(TReportWindow::Kind::Skipped, ToDisplay(end.path),
                               ToDisplay(Capitalised(end.reason) + "."));
            ShowReportUnasked();
            return;
        }
        case FileEnd::How::NotConverted: {
            Trace(trace::kFileNotConverted, drop + " " + end.path + ": " + end.reason);
            QStringList tail;
            for (const std::string& line : end.outputTail) {
                tail.append(ToDisplay(line));
            }
            const std::string reason = Capitalised(end.reason) + ".";
            ReportWindow().Add(TReportWindow::Kind::NotConverted, ToDisplay(end.path),
                               ToDisplay(reason), tail);
            Trace(trace::kProblem, end.path + ": " + reason);
            ShowReportUnasked();
            return;
        }
    }
}

void TBatchView::ReportFileProblem(const std::string& path, const std::string& reason) {
    ReportWindow().Add(TReportWindow::Kind::Problem, ToDisplay(path), ToDisplay(reason));
    Trace(trace::kProblem, path + ": " + reason);
    ShowReportUnasked();
}

void TBatchView::ReportNote(const std::string& path, const std::string& note) {
    // A note is no failure: it waits in the report for whoever looks.
    ReportWindow().Add(TReportWindow::Kind::Note, ToDisplay(path),
                       ToDisplay(Capitalised(note) + "."));
    Trace(trace::kNote, path + ": " + note);
}

void TBatchView::BatchEnded(const BatchSummary& summary) {
    const std::string text = SummaryText(summary);
    Trace(trace::kSummary, std::to_string(summary.drop) + ": " + text);
    const bool idle = m_batch == nullptr || !m_batch->Busy();
    // The console window is kept for the next batch; it hides itself once no run goes on.
    Trace(trace::kConsolesAlive, std::to_string(TConsoleWindow::LiveCount()));
    Trace(trace::kBatchEnded);
    if (WorthANotification(summary)) {
        Notify(summary, Find(summary.drop));
    }
    m_going.remove_if([&](const Going& going) { return going.drop == summary.drop; });
    if (m_going.empty()) {
        m_tick.stop();
        m_refreshSoon.stop();
        m_launcher.Hide();
    }
    if (idle && (m_batch == nullptr || !m_batch->Quitting())) {
        m_look.BatchesEnded();
    }
}

void TBatchView::Notify(const BatchSummary& summary, const Going* going) {
    QString body = ToDisplay(SummaryText(summary));
    std::vector<TDesktopNotifier::Action> actions;
    if (going != nullptr && !going->results.empty()) {
        const std::vector<std::string>& results = going->results;
        const bool besideSources =
            std::equal(results.begin(), results.end(), going->sources.begin(),
                       [](const std::string& result, const std::string& source) {
                           return FolderOf(result) == FolderOf(source);
                       });
        const QString first = ToDisplay(ExtractFileName(results.front()));
        const int more = static_cast<int>(results.size()) - 1;
        body += u'\n' + (besideSources ? view_text::NextToSources(first, more)
                                       : view_text::InFolder(ToDisplay(FolderOf(results.front())),
                                                             first, more));
        actions.push_back(
            {u"show-files"_s, view_text::ShowFiles(), [results] { ShowInFileManager(results); }});
    }
    actions.push_back({u"show-details"_s, view_text::ShowDetails(), [this] { ShowReport(); }});
    m_notifier.Notify(u"Quaddle"_s, body, std::move(actions));
}

void TBatchView::ShowErrorReport(const std::string& text) {
    dialogs::ShowErrorReport(ToDisplay(text));
}

bool TBatchView::HoldForModalDialog(std::function<void()> resume) {
    if (!m_blockedByDialog) {
        return false;
    }
    // Resumed once no dialog blocks the drop window any more (SetBlockedByDialog).
    m_resumeBatch = std::move(resume);
    return true;
}

TReportWindow& TBatchView::ReportWindow() {
    if (!m_report) {
        m_report = std::make_unique<TReportWindow>();
    }
    return *m_report;
}

void TBatchView::ShowReportUnasked() {
    if (!ReportWindow().isVisible()) {
        m_report->ShowBeside(m_look.DialogParent(), false);
    }
}

void TBatchView::ShowReport() {
    ReportWindow().ShowBeside(m_look.DialogParent(), true);
}

}  // namespace quaddle
