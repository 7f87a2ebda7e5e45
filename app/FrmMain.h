#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <string_view>

#include "Batch.h"
#include "BatchView.h"
#include "DesktopNotifier.h"
#include "FrmAboutBox.h"
#include "HandOverQueue.h"
#include "MainMenu.h"
#include "Options.h"
#include "Presets.h"
#include "ProcessServices.h"
#include "Settings.h"
#include "TraceFile.h"

class QFrame;
class QLabel;
class QTimer;

namespace quaddle {

class TFileDrop;
class TProgressStrip;
class TReportWindow;

// The drop window: a borderless white square that converts the files dropped on it. Every
// command is in its popup menu; tests reach the window through that menu, the options and the
// batch, as a user does.
class TfrmMain : public QWidget, private DropWindowLook {
    Q_OBJECT

public:
    // settingsPath: the settings file; empty for where the running program keeps it.
    explicit TfrmMain(std::string settingsPath = {});
    ~TfrmMain() override;

    void SetAboutBox(TfrmAboutBox* aboutBox) { m_aboutBox = aboutBox; }

    // Writes the options and the position, once; an error goes to the error report.
    void FormDestroy();
    // Ends the program as Exit does: the options are written at once, and an error shows the
    // error report, which waits for its answer.
    void EndProgram();
    // Ends the program for a signal or the session manager, when nobody may be there to answer
    // a box: an error goes to standard error and makes the exit status 1. Also ends at once an
    // end that waits on the error report.
    void EndUnattended();
    // Writes the options and the position now (the session manager asks before a logout); an
    // error goes to standard error.
    void SaveOptionsNow();
    // Files handed over from the command line: not a drop on the window, they wait until the
    // running batch, nested ones included, has ended, and then run as the next drop, in the
    // order they came.
    void HandOver(const QList<QByteArray>& files);
    // A later start without files: the window comes up and takes the focus, as of `time` (the X
    // server time of that start), and the launch of `startupId` ends.
    void RaiseAndActivate(quint32 time, const QByteArray& startupId);
    // The program's exit status: 1 when an end for a signal or the session could not write the
    // options, else 0.
    int ExitStatus() const { return m_exitStatus; }

    // Read by tests.
    TOptions& Options() { return m_options; }
    TReportWindow* Report() const { return m_view.Report(); }
    TBatchView& View() { return m_view; }
    TBatch& Batch() { return m_batch; }
    TMainMenu& Menu() { return m_menu; }
    QLabel* Picture() const { return m_picture; }
    QLabel* Caption() const { return m_caption; }
    TFileDrop* FileDrop() const { return m_dropTarget; }
    TProgressStrip* Progress() const { return m_progress; }
    bool Blinking() const;

    // Opens the popup menu at the window, as the Menu key does, wherever the pointer is.
    void ShowMenuAtWindow();

Q_SIGNALS:
    // The end has begun: from now on no drop or hand-over starts a batch.
    void Ending();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void DescribeForScreenReaders();
    void BindMenu();
    void FormCreate();
    void ApplyStayOnTop(bool onTop);
    void LoadPictureInto(const std::string& path);
    TWindowPlace Place() const;
    // A line of the test build's trace: one of trace::k... and its details.
    void Trace(std::string_view event, const std::string& details = {});
    void BeginEnd();
    void WriteOptions(bool toStandardError);
    void ReportOnStandardError();

    // Handlers, named for the control and the event that call them.
    void fdFilesDrop(const QList<QByteArray>& dropped);
    void tmr1Timer();
    void pnlMainDblClick();
    void pmCancelClick();
    void pmConvertClick();
    void pmFlagClick(bool TOptions::*field);  // Stay On Top, Minimize DOS Window, Delete Source
    void pmRunsAtOnceClick(int value);        // the choices of "Runs at Once" share one handler
    void pmSetLameDirectoryClick();
    void pmCustomDirClick();
    void pmSourceDirClick();
    void pmSelectImageClick();
    void pmDefaultImageClick();
    void pmAboutClick();
    void pmExitClick();
    void pmCustomClick();
    void pmPresetClick(QualityItem item);  // the 15 presets share one handler

    // DropWindowLook
    void ShowBusy() override;
    void ShowProgress(const QString& text, double done) override;
    void ShowIdle() override;
    void ShowDeleteSourceMark(bool marked) override;
    void BatchesEnded() override;
    QWidget* DialogParent() override { return this; }

    std::string m_settingsPath;
    TOptions m_options;
    ProcessServices m_services;
    std::unique_ptr<TTraceFile> m_trace = TTraceFile::FromEnvironment();
    // Before the batch, whose runs give their consoles back to it when they go.
    TBatchView m_view{*this, m_trace.get()};
    TBatch m_batch{m_options, m_view, m_services};
    QPointer<TfrmAboutBox> m_aboutBox;
    QPoint DragStart;
    bool m_saved = false;
    bool m_ending = false;
    int m_exitStatus = 0;
    std::string m_saveFailure;  // the last save's error, as standard error shows it
    std::string m_reported;     // the line standard error has shown last
    bool m_painted = false;
    // Hand-overs waiting for the running batch to end.
    THandOverQueue m_handOvers;

    // The window's controls by their role; each keeps its inherited name as its object name
    // (ARCHITECTURE.md has the list).
    QFrame* m_panel = nullptr;             // pnlMain: the white face
    QLabel* m_name = nullptr;              // lbl2: "Quaddle"
    QLabel* m_picture = nullptr;           // img1
    QLabel* m_caption = nullptr;           // lbl1: "Drop Files Here", "Cancel"
    TFileDrop* m_dropTarget = nullptr;     // fdFiles
    QTimer* m_blinkTimer = nullptr;        // tmr1: the picture's blink while files run
    TProgressStrip* m_progress = nullptr;  // how far the batch is, along the bottom
    TMainMenu m_menu{this};
    QString m_lameFileName = QStringLiteral("lame");  // what "LAME..." proposes next
    QString m_imageFileName;                          // what "Select New Image..." proposes next
    QString m_convertFolder;  // where "Convert Files..." opens: the folder of the last files chosen
};

}  // namespace quaddle
