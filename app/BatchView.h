#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "BatchWindow.h"
#include "DesktopNotifier.h"
#include "RunConsoles.h"

class QWidget;

namespace quaddle {

class TBatch;
class TFailuresWindow;
class TTraceFile;

// What the batch's view needs of the drop window itself.
class DropWindowLook {
public:
    virtual ~DropWindowLook() = default;
    // "Cancel" in the menu, the picture blinking, `progress` as the tooltip.
    virtual void ShowBusy(const QString& progress) = 0;
    virtual void ShowIdle() = 0;
    virtual void ShowDeleteSourceMark(bool marked) = 0;
    // No batch runs any more: the next hand-over may start.
    virtual void BatchesEnded() = 0;
    // The window that the batch's dialogs belong to.
    virtual QWidget* DialogParent() = 0;
};

// The batch as the user follows it: the drop window's look, the questions and boxes, each run's
// console, the list of files not converted and the notification at a batch's end.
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
    TFailuresWindow* Failures() const { return m_failures.get(); }

    // BatchWindow
    void ShowBusyLook(const std::string& source, int number, int count) override;
    void ShowIdleLook() override;
    Answer AskQuestion(const std::string& text, const std::string& caption) override;
    ReplaceAnswer AskReplace(const std::string& text, const std::string& caption) override;
    void ShowDeleteSourceMark(bool marked) override;
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text) override;
    void DropStarted(unsigned drop, std::size_t count) override;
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
    TFailuresWindow& FailuresWindow();
    void Trace(std::string_view event, const std::string& details = {});

    DropWindowLook& m_look;
    TTraceFile* m_trace;
    const TBatch* m_batch = nullptr;
    // Before the batch, which gives its runs' consoles back when it goes.
    TRunConsoles m_consoles;
    std::unique_ptr<TFailuresWindow> m_failures;  // made at the first failure
    TDesktopNotifier m_notifier;
    bool m_blockedByDialog = false;
    std::function<void()> m_resumeBatch;
};

}  // namespace quaddle
