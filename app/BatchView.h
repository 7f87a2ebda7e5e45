#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "BatchProgress.h"
#include "BatchWindow.h"
#include "DesktopNotifier.h"
#include "LauncherEntry.h"
#include "RunConsoles.h"

class QWidget;

namespace quaddle {

class TBatch;
class TReportWindow;
class TTraceFile;

// What the batch's view needs of the drop window itself.
class DropWindowLook {
public:
    virtual ~DropWindowLook() = default;
    // "Cancel" in the menu, the picture blinking.
    virtual void ShowBusy() = 0;
    // How far the batch is: `text` as the tooltip, brought up to date while it shows, and `done`
    // (0 to 1) along the bottom of the window.
    virtual void ShowProgress(const QString& text, double done) = 0;
    virtual void ShowIdle() = 0;
    virtual void ShowDeleteSourceMark(bool marked) = 0;
    // No batch runs any more: the next hand-over may start.
    virtual void BatchesEnded() = 0;
    // The window that the batch's dialogs belong to, and that the program's other windows are
    // placed beside.
    virtual QWidget* DialogParent() = 0;
};

// The batch as the user follows it: the drop window's look and progress, the questions and
// boxes, each run's console, the batch report, the notification at a batch's end and the
// progress the desktop shows for the program.
class TBatchView : public BatchWindow {
public:
    TBatchView(DropWindowLook& look, TTraceFile* trace);
    ~TBatchView() override;
    TBatchView(const TBatchView&) = delete;
    TBatchView& operator=(const TBatchView&) = delete;

    // The batch whose view this is, asked whether it still runs.
    void SetBatch(const TBatch* batch) { m_batch = batch; }
    // Whether a modal dialog blocks the drop window; once none does, a held batch goes on.
    void SetBlockedByDialog(bool blocked);
    // The batch report, made when it is first needed.
    TReportWindow* Report() const { return m_report.get(); }
    // Opens the batch report, as the notification's "Show Details" does.
    void ShowReport();

    // BatchWindow
    void ShowBusyLook(const std::string& source, int number, int count) override;
    void ShowIdleLook() override;
    Answer AskQuestion(const std::string& text, const std::string& caption) override;
    ReplaceAnswer AskReplace(const std::string& text, const std::string& caption) override;
    void ShowDeleteSourceMark(bool marked) override;
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text) override;
    void DropStarted(unsigned drop, const std::vector<std::string>& files) override;
    std::unique_ptr<RunConsole> OpenEncoderConsole(const std::string& source,
                                                   const std::string& title,
                                                   bool minimized) override;
    void FileEnded(const FileEnd& end) override;
    void ReportFileProblem(const std::string& path, const std::string& reason) override;
    void ReportNote(const std::string& path, const std::string& note) override;
    void BatchEnded(const BatchSummary& summary) override;
    void ShowErrorReport(const std::string& text) override;
    bool HoldForModalDialog(std::function<void()> resume) override;

private:
    // A drop whose batch goes on: how far it is, and where its results went.
    struct Going {
        unsigned drop = 0;
        TBatchProgress progress;
        std::vector<std::string> sources;  // of the files converted
        std::vector<std::string> results;
    };

    TReportWindow& ReportWindow();
    // The report opens by itself, without the focus, when something was not converted.
    void ShowReportUnasked();
    Going* Find(unsigned drop);
    // The drop window's progress and the launcher entry brought up to date: soon after a change
    // (never between the end of one run and the start of the next), and once a second while a
    // batch goes, so that the time left counts down.
    void RefreshSoon();
    void RefreshProgress();
    void Notify(const BatchSummary& summary, const Going* going);
    void Trace(std::string_view event, const std::string& details = {});

    DropWindowLook& m_look;
    TTraceFile* m_trace;
    const TBatch* m_batch = nullptr;
    // Before the batch, which gives its runs' consoles back when it goes.
    TRunConsoles m_consoles;
    std::unique_ptr<TReportWindow> m_report;  // made at the first entry
    TDesktopNotifier m_notifier;
    TLauncherEntry m_launcher;
    std::list<Going> m_going;  // oldest first
    bool m_busy = false;
    QString m_progress;  // "Converting NAME (i of n)"
    QString m_tooltip;   // as last shown
    QTimer m_refreshSoon;
    QTimer m_tick;
    bool m_blockedByDialog = false;
    std::function<void()> m_resumeBatch;
};

}  // namespace quaddle
