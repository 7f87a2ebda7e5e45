#include "BatchView.h"

#include <QMetaObject>

#include <utility>

#include "Batch.h"
#include "ConsoleWindow.h"
#include "Dialogs.h"
#include "FailuresWindow.h"
#include "PathRules.h"
#include "Text.h"
#include "TraceFile.h"

namespace quaddle {

namespace {

std::string Capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

}  // namespace

TBatchView::TBatchView(DropWindowLook& look, TTraceFile* trace) : m_look(look), m_trace(trace) {
    if (m_trace != nullptr) {
        m_consoles.SetTextWatcher(
            [this](const QString& text) { Trace(trace::kConsoleText, text.toStdString()); });
    }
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

void TBatchView::ShowBusyLook(const std::string& source, int number, int count) {
    const QString progress = QStringLiteral("Converting %1 (%2 of %3)")
                                 .arg(ToDisplay(ExtractFileName(source)))
                                 .arg(number)
                                 .arg(count);
    m_look.ShowBusy(progress);
    Trace(trace::kBusy);
    Trace(trace::kTooltip, progress.toStdString());
}

void TBatchView::ShowIdleLook() {
    m_look.ShowIdle();
    Trace(trace::kIdle);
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

void TBatchView::DropStarted(unsigned drop, std::size_t count) {
    Trace(trace::kDrop, std::to_string(drop) + ": " + std::to_string(count) + " files");
}

std::unique_ptr<RunConsole> TBatchView::OpenEncoderConsole(const std::string& /*source*/,
                                                           const std::string& title,
                                                           bool minimized) {
    return m_consoles.Open(ToDisplay(title), minimized);
}

void TBatchView::FileEnded(const FileEnd& end) {
    const std::string drop = std::to_string(end.drop);
    switch (end.how) {
        case FileEnd::How::Converted:
            Trace(trace::kFileConverted, drop + " " + end.path);
            return;
        case FileEnd::How::Skipped:
            Trace(trace::kFileSkipped, drop + " " + end.path + ": " + end.reason);
            ReportFileProblem(end.path, "Skipped: " + end.reason + ".");
            return;
        case FileEnd::How::NotConverted: {
            Trace(trace::kFileNotConverted, drop + " " + end.path + ": " + end.reason);
            QStringList tail;
            for (const std::string& line : end.outputTail) {
                tail.append(ToDisplay(line));
            }
            const std::string reason = Capitalised(end.reason) + ".";
            FailuresWindow().AddEntry(ToDisplay(end.path), ToDisplay(reason), tail);
            Trace(trace::kProblem, end.path + ": " + reason);
            return;
        }
    }
}

void TBatchView::ReportFileProblem(const std::string& path, const std::string& reason) {
    FailuresWindow().AddEntry(ToDisplay(path), ToDisplay(reason));
    Trace(trace::kProblem, path + ": " + reason);
}

void TBatchView::ReportNote(const std::string& path, const std::string& note) {
    FailuresWindow().AddNote(ToDisplay(path), ToDisplay(Capitalised(note) + "."));
    Trace(trace::kNote, path + ": " + note);
}

void TBatchView::BatchEnded(const BatchSummary& summary) {
    const std::string text = SummaryText(summary);
    Trace(trace::kSummary, std::to_string(summary.drop) + ": " + text);
    const bool idle = m_batch == nullptr || !m_batch->Busy();
    if (idle) {
        // No run goes on: the console windows are deleted now.
        m_consoles.DeleteIdle();
    }
    Trace(trace::kConsolesAlive, std::to_string(TConsoleWindow::LiveCount()));
    Trace(trace::kBatchEnded);
    if (WorthANotification(summary)) {
        m_notifier.Notify(QStringLiteral("Quaddle"), ToDisplay(text));
    }
    if (idle && (m_batch == nullptr || !m_batch->Quitting())) {
        m_look.BatchesEnded();
    }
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

TFailuresWindow& TBatchView::FailuresWindow() {
    if (!m_failures) {
        m_failures = std::make_unique<TFailuresWindow>();
    }
    return *m_failures;
}

}  // namespace quaddle
