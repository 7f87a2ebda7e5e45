#include "FrmMain.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cstdio>
#include <exception>

#include "BuiltInPicture.h"
#include "Dialogs.h"
#include "Error.h"
#include "FileDrop.h"
#include "FileServices.h"
#include "FrmAboutBox.h"
#include "PathRules.h"
#include "Pictures.h"
#include "ProgressStrip.h"
#include "ReportWindow.h"
#include "Text.h"
#include "TraceLines.h"
#include "WindowActivation.h"

namespace quaddle {

namespace {

const QColor kNavy(0, 0, 128);

// What a screen reader says of the window and its picture. The window's own texts stay as they
// are; these are read in their place.
QString WindowName() {
    return QCoreApplication::translate("FrmMain", "Quaddle: drop WAV or MP3 files here");
}
QString WindowDescription() {
    return QCoreApplication::translate(
        "FrmMain",
        "Dropped WAV files become MP3 files, MP3 files become WAV files. The Menu key or "
        "Shift+F10 opens the menu, with Convert Files... to choose files without a drag.");
}
QString PictureName() {
    return QCoreApplication::translate("FrmMain", "Quaddle's picture");
}
QString PictureDescription() {
    return QCoreApplication::translate("FrmMain", "Blinks while files are being converted.");
}

// The dialog of "Convert Files...".
QString ConvertTitle() {
    return QCoreApplication::translate("FrmMain", "Convert Files");
}
QStringList ConvertFilters() {
    return {QCoreApplication::translate("FrmMain", "WAV and MP3 files (*.wav *.mp3)"),
            QCoreApplication::translate("FrmMain", "All files (*)")};
}

// What a screen reader knows of the drop window: a window whose menu it can open, and whose
// description begins with the batch's progress (the tooltip) while files are converted.
class DropWindowAccessible : public QAccessibleWidget {
public:
    explicit DropWindowAccessible(TfrmMain* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Description && !widget()->toolTip().isEmpty()) {
            return widget()->toolTip() + QStringLiteral(". ") + widget()->accessibleDescription();
        }
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            static_cast<TfrmMain*>(widget())->ShowMenuAtWindow();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

// The picture offers the window's menu too; the white face is a plain panel, not a window.
class PictureAccessible : public QAccessibleWidget {
public:
    PictureAccessible(QWidget* picture, TfrmMain* window)
        : QAccessibleWidget(picture, QAccessible::Graphic), m_window(window) {}

    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            m_window->ShowMenuAtWindow();
        }
    }

private:
    TfrmMain* m_window;
};

QAccessibleInterface* DropWindowAccessibleFactory(const QString&, QObject* object) {
    if (auto* window = qobject_cast<TfrmMain*>(object)) {
        return new DropWindowAccessible(window);
    }
    auto* control = qobject_cast<QWidget*>(object);
    auto* window = control != nullptr ? qobject_cast<TfrmMain*>(control->window()) : nullptr;
    if (window == nullptr) {
        return nullptr;
    }
    if (control == window->Picture()) {
        return new PictureAccessible(control, window);
    }
    if (control->objectName() == QStringLiteral("pnlMain")) {
        return new QAccessibleWidget(control, QAccessible::Pane);
    }
    return nullptr;
}

// Ends every event loop that runs, the main one with `status`. Without one, nothing: an exit
// asked for then would end every loop started later at once.
void EndEventLoops(int status) {
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(status);
    }
}

// Runs a command as the platform runs an event handler: an error goes to the error report and
// the program goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs::ShowErrorReport(QString::fromUtf8(error.what()));
    }
}

}  // namespace

TfrmMain::TfrmMain(std::string settingsPath)
    : m_settingsPath(std::move(settingsPath)),
      // Delivered from the event loop, as a drop is.
      m_handOvers([this](const QList<QByteArray>& files) { m_dropTarget->DropFiles(files); }) {
    if (m_settingsPath.empty()) {
        m_settingsPath = SettingsFilePath();
    }
    m_view.SetBatch(&m_batch);

    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quaddle"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(119, 119);
    move(193, 109);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    BuildControls();
    DescribeForScreenReaders();

    // How far a batch is: a thin strip along the bottom of the panel, inside its border, shown
    // only while files run, so that the idle look is unchanged. The tooltip says it in words,
    // also while another window is the active one, as it is after a drag from a file manager.
    m_progress = new TProgressStrip(m_panel);
    m_progress->setObjectName(QStringLiteral("pbBatch"));
    m_progress->setGeometry(1, 115, 117, 3);
    m_progress->hide();
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The picture blinks while files run: were it under the pointer, each blink would take the
    // pointer off it and the tooltip with it. The panel behind it takes its mouse events.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_dropTarget = new TFileDrop(this);
    m_dropTarget->setObjectName(QStringLiteral("fdFiles"));
    m_dropTarget->SetEnableDrop(true);
    m_dropTarget->SetDropControl(this);
    connect(m_dropTarget, &TFileDrop::OnDrop, this,
            [this](TFileDrop*, const QList<QByteArray>& files) { fdFilesDrop(files); });

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("tmr1"));
    m_blinkTimer->setInterval(400);
    connect(m_blinkTimer, &QTimer::timeout, this, &TfrmMain::tmr1Timer);

    BindMenu();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    hide();
    FormDestroy();
}

void TfrmMain::BuildControls() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("pnlMain"));
    m_panel->setGeometry(0, 0, 119, 119);
    m_panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_panel->setLineWidth(1);

    QFont small = font();
    small.setPixelSize(11);
    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, kNavy);

    m_name = new QLabel(QStringLiteral("Quaddle"), m_panel);
    m_name->setObjectName(QStringLiteral("lbl2"));
    m_name->setGeometry(1, 89, 117, 13);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setFont(small);
    m_name->setPalette(navy);

    m_picture = new QLabel(m_panel);
    m_picture->setObjectName(QStringLiteral("img1"));
    m_picture->setGeometry(35, 33, 48, 48);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setPixmap(BuiltInPicture());

    m_caption = new QLabel(QStringLiteral("Drop Files Here"), m_panel);
    m_caption->setObjectName(QStringLiteral("lbl1"));
    m_caption->setGeometry(1, 9, 117, 16);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(13);
    bold.setBold(true);
    m_caption->setFont(bold);
    m_caption->setPalette(navy);

    for (QWidget* control : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_name),
                             static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_caption)}) {
        control->installEventFilter(this);
    }
}

void TfrmMain::DescribeForScreenReaders() {
    static const bool described = (QAccessible::installFactory(DropWindowAccessibleFactory), true);
    Q_UNUSED(described)
    setAccessibleName(WindowName());
    setAccessibleDescription(WindowDescription());
    m_picture->setAccessibleName(PictureName());
    m_picture->setAccessibleDescription(PictureDescription());
    // The window itself takes the keyboard focus (none of its controls does), so that the Menu
    // key reaches it and a screen reader reads it when it is activated.
    setFocusPolicy(Qt::StrongFocus);
}

namespace {

// The captions of the marked items, in menu order.
void CollectMarked(const QMenu* menu, QStringList& captions) {
    for (const QAction* item : menu->actions()) {
        if (item->isChecked()) {
            captions.append(MenuCaption(item));
        }
        if (item->menu() != nullptr) {
            CollectMarked(item->menu(), captions);
        }
    }
}

}  // namespace

void TfrmMain::BindMenu() {
    connect(m_menu.pmMenu, &QMenu::aboutToShow, this, [this] {
        if (m_trace) {
            QStringList marked;
            CollectMarked(m_menu.pmMenu, marked);
            Trace(trace::kMenuMarks, marked.join(QStringLiteral(", ")).toStdString());
        }
    });
    const auto bind = [this](QAction* item, void (TfrmMain::*handler)()) {
        m_menu.Bind(item, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(m_menu.pmCancel, &TfrmMain::pmCancelClick);
    bind(m_menu.pmConvert, &TfrmMain::pmConvertClick);
    for (const PresetRow& row : kPresetRows) {
        const QualityItem item = row.item;
        m_menu.Bind(m_menu.QualityAction(item), [this, item] { pmPresetClick(item); });
    }
    bind(m_menu.QualityAction(QualityItem::Custom), &TfrmMain::pmCustomClick);
    bind(m_menu.pmSetLameDirectory, &TfrmMain::pmSetLameDirectoryClick);
    for (const FlagOption& option : kFlagOptions) {
        const auto field = option.field;
        m_menu.Bind(m_menu.FlagAction(field), [this, field] { pmFlagClick(field); });
    }
    for (std::size_t i = 0; i < kRunsAtOnce.choices.size(); ++i) {
        const int value = kRunsAtOnce.choices[i].value;
        m_menu.Bind(m_menu.runsAtOnce[i], [this, value] { pmRunsAtOnceClick(value); });
    }
    // The settings file's own value: choosing it again keeps it.
    m_menu.Bind(m_menu.pmRunsOther, [this] { pmRunsAtOnceClick(m_options.RunsAtOnce); });
    bind(m_menu.pmCustomDir, &TfrmMain::pmCustomDirClick);
    bind(m_menu.pmSourceDir, &TfrmMain::pmSourceDirClick);
    bind(m_menu.pmSelectImage, &TfrmMain::pmSelectImageClick);
    bind(m_menu.pmDefaultImage, &TfrmMain::pmDefaultImageClick);
    bind(m_menu.pmAbout, &TfrmMain::pmAboutClick);
    bind(m_menu.pmExit, &TfrmMain::pmExitClick);
}

void TfrmMain::FormCreate() {
    const TSettings loaded = LoadOptions(m_settingsPath, Place());
    move(loaded.place.left, loaded.place.top);
    m_options = loaded.options;
    if (!m_options.Image.empty() && FileExists(m_options.Image)) {
        // A picture that cannot be read is reported; the built-in one stays, and the rest of
        // the start-up still applies the options, so that the marks always tell the truth.
        Guarded([this] { LoadPictureInto(m_options.Image); });
    }
    if (m_options.Image.empty()) {
        m_menu.pmDefaultImage->setChecked(true);
    }
    if (m_options.OutputDir.empty()) {
        m_menu.pmSourceDir->setChecked(true);
    }
    for (const FlagOption& option : kFlagOptions) {
        m_menu.FlagAction(option.field)->setChecked(m_options.*option.field);
    }
    m_menu.ShowRunsAtOnce(m_options.RunsAtOnce);
    if (m_options.StayOnTop) {
        ApplyStayOnTop(true);
    }
    if (const QualityMark mark = SetChecks(m_options.Switches)) {
        m_menu.ShowQualityMark(*mark);
    }
}

void TfrmMain::FormDestroy() {
    if (m_saved) {
        return;
    }
    m_saved = true;
    WriteOptions(false);
}

void TfrmMain::WriteOptions(bool toStandardError) {
    try {
        SaveOptions(m_settingsPath, Place(), m_options);
        m_saveFailure.clear();
    } catch (const std::exception& error) {
        m_saveFailure = std::string("quaddle: ") + error.what();
        if (const auto* save = dynamic_cast<const SaveError*>(&error);
            save != nullptr && !save->Reason().empty()) {
            m_saveFailure += ": " + save->Reason();
        }
        if (toStandardError) {
            ReportOnStandardError();
        } else {
            dialogs::ShowErrorReport(QString::fromUtf8(error.what()));
        }
    }
}

void TfrmMain::ReportOnStandardError() {
    // Said once: the session manager's save and the end that follows may fail alike.
    if (m_saveFailure != m_reported) {
        std::fprintf(stderr, "%s\n", m_saveFailure.c_str());
        std::fflush(stderr);
        m_reported = m_saveFailure;
    }
}

TWindowPlace TfrmMain::Place() const {
    return {x(), y()};
}

bool TfrmMain::Blinking() const {
    return m_blinkTimer->isActive();
}

void TfrmMain::ApplyStayOnTop(bool onTop) {
    const Qt::WindowFlags flags = onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                                        : windowFlags() & ~Qt::WindowStaysOnTopHint;
    if (QWindow* window = windowHandle()) {
        // Changing the widget's flags would re-create its window; the window manager's "above"
        // state is set on the existing window instead, and the widget's record kept in step.
        overrideWindowFlags(flags);
        window->setFlags(onTop ? window->flags() | Qt::WindowStaysOnTopHint
                               : window->flags() & ~Qt::WindowStaysOnTopHint);
    } else {
        setWindowFlags(flags);
    }
}

void TfrmMain::LoadPictureInto(const std::string& path) {
    m_picture->setPixmap(LoadPicture(ToQtPath(path), m_picture->size()));
}

void TfrmMain::Trace(std::string_view event, const std::string& details) {
    if (m_trace) {
        m_trace->Write(event, details);
    }
}

// ---- Drop and batch ----

void TfrmMain::fdFilesDrop(const QList<QByteArray>& dropped) {
    if (m_ending) {
        return;  // the program is ending: nothing new starts
    }
    std::vector<std::string> files;
    for (const QByteArray& path : dropped) {
        files.push_back(path.toStdString());
    }
    // Files handed over from outside the window replace nothing unasked.
    const bool handOver = m_handOvers.Arrived(dropped);
    // The batch goes on from the event loop; each of its ends is told through BatchEnded.
    Guarded([&] {
        if (handOver) {
            m_batch.HandOver(std::move(files));
        } else {
            m_batch.Drop(std::move(files));
        }
    });
}

void TfrmMain::HandOver(const QList<QByteArray>& files) {
    if (files.isEmpty()) {
        return;
    }
    m_handOvers.Add(files);
    if (m_batch.Busy() || m_handOvers.Starting()) {
        Trace(trace::kHandOverWaits, std::to_string(files.size()) + " files");
        return;
    }
    m_handOvers.StartNext();
}

void TfrmMain::RaiseAndActivate(quint32 time, const QByteArray& startupId) {
    ActivateWindow(this, time, startupId);
    Trace(trace::kRaised);
}

void TfrmMain::ShowBusy() {
    m_menu.pmCancel->setVisible(true);
    m_blinkTimer->start();
}

void TfrmMain::ShowProgress(const QString& text, double done) {
    setToolTip(text);
    // A tooltip on screen is not redrawn by itself: it is shown again with the new text.
    if (QToolTip::isVisible() && underMouse() && QToolTip::text() != text) {
        QToolTip::showText(QCursor::pos(), text, this);
        Trace(trace::kTooltipShown, QToolTip::text().toStdString());
    }
    m_progress->SetDone(done);
    m_progress->show();
}

void TfrmMain::ShowIdle() {
    m_blinkTimer->stop();
    m_picture->setVisible(true);
    m_caption->setText(QStringLiteral("Drop Files Here"));
    m_menu.pmCancel->setVisible(false);
    setToolTip({});
    m_progress->hide();
    m_progress->SetDone(0);
}

void TfrmMain::ShowDeleteSourceMark(bool marked) {
    m_menu.pmDeleteSource->setChecked(marked);
}

void TfrmMain::BatchesEnded() {
    m_handOvers.StartNext();
}

void TfrmMain::tmr1Timer() {
    m_picture->setHidden(!m_picture->isHidden());
    Trace(m_picture->isHidden() ? trace::kBlinkHidden : trace::kBlinkShown);
}

// ---- Mouse: dragging, the menu and the double-click ----

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            DragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            return true;
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only the left button alone moves the window; the pressed point stays under the
            // pointer. The pointer's place on the screen counts, not its place in the control:
            // that is reckoned from where the window was last reported to be, which lags behind
            // while the window manager catches up with the moves.
            if (mouse->buttons() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
                const QPoint at = mouse->globalPosition().toPoint() -
                                  static_cast<QWidget*>(watched)->mapTo(this, QPoint(0, 0));
                // Two moves on purpose: the left edge first, then the top edge from where the
                // first move left the window. A window manager that holds one edge back (a screen
                // edge, a panel) still lets the other follow the pointer.
                move(at.x() - DragStart.x(), y());
                move(x(), at.y() - DragStart.y());
            }
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pnlMainDblClick();
            }
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    // The Menu key's event comes with the pointer's place, which may be anywhere on the screen.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        ShowMenuAtWindow();
    } else {
        m_menu.pmMenu->popup(event->globalPos());
    }
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Shift+F10 stands for the Menu key, as on keyboards without one.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        ShowMenuAtWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::ShowMenuAtWindow() {
    m_menu.pmMenu->popup(mapToGlobal(rect().center()));
}

bool TfrmMain::event(QEvent* event) {
    // A modal dialog that blocks the window holds the batch, as if the runs were waited for
    // inside it; Qt says when the last such dialog has gone.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        m_view.SetBlockedByDialog(event->type() == QEvent::WindowBlocked);
    }
    // The tooltip is part of what a screen reader reads of the window.
    if (event->type() == QEvent::ToolTipChange && QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ToolTip && m_trace && QToolTip::isVisible()) {
        Trace(trace::kTooltipShown, QToolTip::text().toStdString());
    }
    return handled;
}

void TfrmMain::paintEvent(QPaintEvent* event) {
    if (!m_painted) {
        m_painted = true;
        Trace(trace::kPainted);
    }
    QWidget::paintEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The close is always allowed, and it ends the application even while a failed run's
    // console is still open. The user closes the window through the window manager; a close
    // that Qt makes itself comes of the application being told to quit (the session manager's
    // end of a session), with nobody there to answer a box.
    event->accept();
    if (event->spontaneous()) {
        EndProgram();
    } else {
        EndUnattended();
    }
}

void TfrmMain::pnlMainDblClick() {
    EndProgram();
}

void TfrmMain::BeginEnd() {
    m_ending = true;
    // A later "quaddle FILE" starts a window of its own instead of handing its files to this one.
    Q_EMIT Ending();
    // No file starts any more; the running encoders finish their files on their own.
    m_batch.Quit();
    // Hand-overs still waiting are not converted either; each of their files is listed as such.
    for (const QList<QByteArray>& handOver : m_handOvers.TakeWaiting()) {
        std::vector<std::string> files;
        for (const QByteArray& path : handOver) {
            files.push_back(path.toStdString());
        }
        m_batch.Drop(std::move(files));
    }
    hide();
}

void TfrmMain::EndProgram() {
    if (m_ending) {
        return;
    }
    BeginEnd();
    FormDestroy();
    EndEventLoops(m_exitStatus);
}

void TfrmMain::EndUnattended() {
    if (!m_ending) {
        BeginEnd();
    }
    if (!m_saved) {
        m_saved = true;
        WriteOptions(true);
    } else if (!m_saveFailure.empty()) {
        ReportOnStandardError();  // so far told only by an error report nobody may answer
    }
    if (!m_saveFailure.empty()) {
        m_exitStatus = 1;
    }
    EndEventLoops(m_exitStatus);  // the error report's too
}

void TfrmMain::SaveOptionsNow() {
    WriteOptions(true);
}

// ---- Menu commands ----

void TfrmMain::pmCancelClick() {
    m_batch.Cancel();
    m_caption->setText(QStringLiteral("Cancel"));
}

void TfrmMain::pmConvertClick() {
    const std::optional<QStringList> chosen =
        dialogs::OpenFileNames(this, ConvertTitle(), m_convertFolder, ConvertFilters());
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    m_convertFolder = QFileInfo(chosen->constFirst()).absolutePath();
    QList<QByteArray> files;
    for (const QString& path : *chosen) {
        files.append(QByteArray::fromStdString(FromDialogPath(path)));
    }
    // The same way as a drop on the window.
    m_dropTarget->DropFiles(files);
}

void TfrmMain::pmPresetClick(QualityItem item) {
    if (const QualityMark mark = ChoosePreset(m_options, item)) {
        m_menu.ShowQualityMark(*mark);
    }
}

void TfrmMain::pmCustomClick() {
    const CustomQuery query = CustomEntryQuery(m_options);
    const std::optional<QString> text =
        dialogs::InputQuery(this, ToDisplay(query.caption), ToDisplay(query.prompt),
                            ToDisplay(query.initial), query.maxLength);
    const std::optional<std::string> answer =
        text ? std::optional<std::string>(FromUserText(*text)) : std::nullopt;
    if (const QualityMark mark = CustomEntry(m_options, answer)) {
        m_menu.ShowQualityMark(*mark);
    }
}

void TfrmMain::pmFlagClick(bool TOptions::*field) {
    if (field == &TOptions::StayOnTop) {
        ApplyStayOnTop(!m_options.StayOnTop);
    }
    m_options.*field = !(m_options.*field);
    m_menu.FlagAction(field)->setChecked(m_options.*field);
}

void TfrmMain::pmRunsAtOnceClick(int value) {
    m_options.RunsAtOnce = value;
    m_menu.ShowRunsAtOnce(value);
}

void TfrmMain::pmSetLameDirectoryClick() {
    const std::optional<QString> chosen =
        dialogs::OpenFileName(this, m_lameFileName, {QStringLiteral("Lame (lame)")}, 0);
    if (chosen) {
        m_lameFileName = *chosen;
        m_options.Encoder = FromDialogPath(*chosen);
    }
}

void TfrmMain::pmCustomDirClick() {
    const std::optional<QString> chosen =
        dialogs::ExistingDirectory(this, QStringLiteral("Please specify a directory"));
    if (!chosen) {
        return;
    }
    m_options.OutputDir = FromDialogPath(*chosen);
    m_menu.pmSourceDir->setChecked(false);
}

void TfrmMain::pmSourceDirClick() {
    m_options.OutputDir.clear();
    m_menu.pmSourceDir->setChecked(true);
}

void TfrmMain::pmSelectImageClick() {
    const std::optional<QString> chosen =
        dialogs::OpenFileName(this, m_imageFileName, PictureFileFilters(), 0);
    if (!chosen) {
        return;
    }
    m_imageFileName = *chosen;
    // The path is kept even when the picture cannot be read, so the next start tries it again.
    m_options.Image = FromDialogPath(*chosen);
    LoadPictureInto(m_options.Image);
    m_menu.pmDefaultImage->setChecked(false);
}

void TfrmMain::pmDefaultImageClick() {
    m_picture->setPixmap(BuiltInPicture());
    m_options.Image.clear();
    m_menu.pmDefaultImage->setChecked(true);
}

void TfrmMain::pmAboutClick() {
    if (m_aboutBox) {
        m_aboutBox->exec();
    }
}

void TfrmMain::pmExitClick() {
    EndProgram();
}

}  // namespace quaddle
