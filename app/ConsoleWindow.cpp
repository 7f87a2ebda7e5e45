#include "ConsoleWindow.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ConsolePane.h"
#include "WindowPlacement.h"

namespace quaddle {

namespace {

// A few updates a second are enough to follow progress, and they cost the same however many runs
// a batch has: a window shown, retitled or redrawn for each run would stand between the runs.
constexpr int kUpdateMs = 200;
// A run that has ended by the first update after its start was not worth a window: most of a
// batch of short files ends within a few hundredths of a second each.
constexpr qint64 kShowAfterMs = kUpdateMs * 3 / 4;
// Room for lame's progress table and histogram, which are 80 columns wide; a run alone has the
// room of a small terminal, each of several runs the half of it.
constexpr int kColumns = 80;
constexpr int kLinesAlone = 20;
constexpr int kLinesEach = 10;
constexpr int kMarginsOfSeveral = 4;

int g_liveCount = 0;

// To a screen reader the console is a window, named by its title, as a dialog is: a plain
// top-level widget would be a nameless filler.
QAccessibleInterface* ConsoleAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TConsoleWindow::staticMetaObject.className())) {
        return new QAccessibleWidget(qobject_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

TConsoleWindow::TConsoleWindow(std::function<QWidget*()> dropWindow)
    : m_dropWindow(std::move(dropWindow)) {
    ++g_liveCount;
    static const bool described = (QAccessible::installFactory(ConsoleAccessible), true);
    Q_UNUSED(described);
    setObjectName(QStringLiteral("EncoderConsole"));
    // A batch runs while the user works elsewhere: the console never takes the focus when it
    // comes up. It can still be given the focus, to read it with the keyboard or put it away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_updateTimer.setInterval(kUpdateMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &TConsoleWindow::Update);
}

TConsoleWindow::~TConsoleWindow() {
    --g_liveCount;
}

int TConsoleWindow::LiveCount() {
    return g_liveCount;
}

std::vector<TConsolePane*> TConsoleWindow::PanesInSight() const {
    std::vector<TConsolePane*> panes;
    for (TConsolePane* pane : m_panes) {
        if (!pane->isHidden()) {
            panes.push_back(pane);
        }
    }
    return panes;
}

TConsolePane& TConsoleWindow::Claim(const QString& title, bool minimized) {
    // A pane in sight whose run has ended, then one put away, then a new one.
    TConsolePane* pane = nullptr;
    for (TConsolePane* candidate : m_panes) {
        if (!candidate->Claimed() && (pane == nullptr || pane->isHidden())) {
            pane = candidate;
        }
    }
    if (pane == nullptr) {
        pane = new TConsolePane(this);
        layout()->addWidget(pane);
        m_panes.push_back(pane);
    }
    pane->Claim(title);
    pane->show();
    std::erase(m_newestLast, pane);
    m_newestLast.push_back(pane);
    const std::vector<TConsolePane*> inSight = PanesInSight();
    const bool several = inSight.size() > 1;
    for (TConsolePane* shown : inSight) {
        shown->SetHeaderShown(several);
    }
    const int margins = several ? kMarginsOfSeveral : 0;
    layout()->setContentsMargins(margins, margins, margins, margins);

    m_minimized = minimized;
    if (!m_updateTimer.isActive()) {
        m_updateTimer.start();
    }
    return *pane;
}

void TConsoleWindow::Update() {
    bool going = false;
    bool lasting = false;
    for (const TConsolePane* pane : m_panes) {
        if (pane->Claimed()) {
            going = true;
            lasting = lasting || pane->ClaimedForMs() >= kShowAfterMs;
        }
    }
    if (!going) {
        m_updateTimer.stop();
        m_dismissed = false;
        Hide();
        return;
    }
    if (m_dismissed) {
        return;
    }
    // Titled with the run started last of those going: how far the batch is.
    const QString title =
        (*std::find_if(m_newestLast.rbegin(), m_newestLast.rend(), [](const TConsolePane* pane) {
            return pane->Claimed();
        }))->RunTitle();
    if (isHidden()) {
        // A window coming up closes the menu the user has open: it waits until the menu is gone.
        if (!lasting || QApplication::activePopupWidget() != nullptr) {
            return;
        }
        setWindowTitle(title);
        PlaceAndSize();
        if (m_minimized) {
            showMinimized();
        } else {
            showNormal();
        }
    } else if (!m_frameKnown && frameGeometry() != geometry()) {
        // Framed by the window manager now: placed again if the frame was not the one guessed.
        const QMargins frame(geometry().left() - frameGeometry().left(),
                             geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        m_frameKnown = true;
        if (frame != m_frame) {
            m_frame = frame;
            PlaceAndSize();
        }
    }
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
    Redraw();
    TellShown();
}

void TConsoleWindow::PlaceAndSize() {
    const std::vector<TConsolePane*> panes = PanesInSight();
    const int lines = panes.size() > 1 ? kLinesEach : kLinesAlone;
    QSize size(0, 0);
    for (const TConsolePane* pane : panes) {
        const QSize wanted = pane->SizeFor(kColumns, lines);
        size.setWidth(std::max(size.width(), wanted.width()));
        size.setHeight(size.height() + wanted.height());
    }
    const QMargins margins = layout()->contentsMargins();
    size += QSize(margins.left() + margins.right(),
                  margins.top() + margins.bottom() +
                      layout()->spacing() * static_cast<int>(panes.size() - 1));

    QWidget* dropWindow = m_dropWindow ? m_dropWindow() : nullptr;
    if (dropWindow == nullptr || dropWindow->screen() == nullptr) {
        resize(size);
        return;
    }
    if (!m_frameKnown) {
        // Until the window manager has framed the window once, a frame larger than most: a
        // window placed with it is still clear of the drop window and within the screen.
        const int title = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this),
                                   fontMetrics().height() + 8);
        m_frame = QMargins(4, title + 4, 4, 8);
    }
    const QRect placed = PlaceBeside(dropWindow->screen()->availableGeometry(),
                                     dropWindow->frameGeometry(), size.grownBy(m_frame));
    // The position is the frame's, the size the window's own.
    resize(placed.size().shrunkBy(m_frame));
    move(placed.topLeft());
}

void TConsoleWindow::Redraw() {
    if (isHidden() || isMinimized()) {
        return;
    }
    for (TConsolePane* pane : PanesInSight()) {
        pane->Redraw();
    }
}

void TConsoleWindow::Hide() {
    if (!isHidden()) {
        hide();
    }
    // The next batch starts with the panes its runs take; the text of the last one goes.
    for (TConsolePane* pane : m_panes) {
        if (!pane->isHidden()) {
            pane->Empty();
            pane->hide();
        }
    }
    TellShown();
}

void TConsoleWindow::TellShown() {
    QStringList titles;
    if (!isHidden()) {
        for (const TConsolePane* pane : PanesInSight()) {
            titles.append(pane->Title());
        }
    }
    if (titles != m_toldTitles) {
        m_toldTitles = titles;
        if (m_shownWatcher) {
            m_shownWatcher(titles);
        }
    }
}

void TConsoleWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Not drawn while minimised: drawn as soon as it can be seen.
        Redraw();
    }
}

void TConsoleWindow::keyPressEvent(QKeyEvent* event) {
    // Escape puts the window away, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TConsoleWindow::closeEvent(QCloseEvent* event) {
    // Put away by the user for the runs going now; the next batch brings it up again.
    m_dismissed = true;
    event->accept();
    QWidget::closeEvent(event);
    hide();
    TellShown();
}

}  // namespace quaddle
