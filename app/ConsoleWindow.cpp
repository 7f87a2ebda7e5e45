#include "ConsoleWindow.h"

#include <QEvent>
#include <QScrollBar>

#include "FixedFont.h"

namespace quaddle {

namespace {

// Lines kept per run: lame writes a few dozen; an encoder that floods its output keeps its last.
constexpr std::size_t kKeptLines = 2000;
// A few updates a second are enough to follow progress, and they cost the same however many runs
// a batch has: a window shown, retitled or redrawn for each run would stand between the runs.
constexpr int kUpdateMs = 200;

int g_liveCount = 0;

}  // namespace

TConsoleWindow::TConsoleWindow() : m_screen(kKeptLines) {
    ++g_liveCount;
    setObjectName(QStringLiteral("EncoderConsole"));
    // A batch runs while the user works elsewhere: its consoles never take the focus, neither
    // when shown nor when the window manager looks for another window to focus. The output can
    // still be scrolled, selected and copied with the mouse.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFont(FixedPitchFont());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    resize(640, 320);
    m_updateTimer.setInterval(kUpdateMs);
    connect(&m_updateTimer, &QTimer::timeout, this, &TConsoleWindow::Update);
}

TConsoleWindow::~TConsoleWindow() {
    --g_liveCount;
}

int TConsoleWindow::LiveCount() {
    return g_liveCount;
}

void TConsoleWindow::Claim(const QString& title, bool minimized) {
    m_screen.Clear();
    m_title = title;
    m_minimized = minimized;
    m_claimed = true;
    if (!m_updateTimer.isActive()) {
        m_updateTimer.start();
    }
    if (!isVisible()) {
        // A batch's first console appears as soon as its run has started, not a whole update
        // later; from then on the window stays up between runs.
        QTimer::singleShot(0, this, &TConsoleWindow::Update);
    }
}

void TConsoleWindow::Release() {
    m_claimed = false;
}

void TConsoleWindow::AppendOutput(std::string_view bytes) {
    m_screen.Write(bytes);
}

void TConsoleWindow::Update() {
    if (!m_claimed) {
        hide();
        m_updateTimer.stop();
        return;
    }
    if (windowTitle() != m_title) {
        setWindowTitle(m_title);
    }
    if (m_minimized) {
        // A hidden window keeps its minimised state: it must still be shown.
        if (!isVisible() || !isMinimized()) {
            showMinimized();
        }
    } else if (!isVisible() || isMinimized()) {
        showNormal();
    }
    Redraw();
}

void TConsoleWindow::Redraw() {
    if (!isVisible() || isMinimized()) {
        return;
    }
    if (m_screen.Changed()) {
        m_screen.ClearChanged();
        setPlainText(m_screen.Text());
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

QStringList TConsoleWindow::LastLines(int count) const {
    return m_screen.LastLines(static_cast<std::size_t>(count));
}

void TConsoleWindow::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Not drawn while minimised: drawn as soon as it can be seen.
        Redraw();
    }
}

}  // namespace quaddle
