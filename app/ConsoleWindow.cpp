#include "ConsoleWindow.h"

#include <QEvent>
#include <QFontDatabase>
#include <QScrollBar>

namespace quaddle {

namespace {

// Lines kept per run: lame writes a few dozen; an encoder that floods its output keeps its last.
constexpr std::size_t kKeptLines = 2000;
// A few redraws a second are enough to follow progress and cost little.
constexpr int kRedrawMs = 200;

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
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    resize(640, 320);
    m_redrawTimer.setInterval(kRedrawMs);
    connect(&m_redrawTimer, &QTimer::timeout, this, &TConsoleWindow::Redraw);
}

TConsoleWindow::~TConsoleWindow() {
    --g_liveCount;
}

int TConsoleWindow::LiveCount() {
    return g_liveCount;
}

void TConsoleWindow::Reset() {
    m_screen.Clear();
}

void TConsoleWindow::AppendOutput(std::string_view bytes) {
    m_screen.Write(bytes);
}

void TConsoleWindow::Present(const QString& title, bool minimized) {
    setWindowTitle(title);
    if (minimized) {
        if (!isMinimized()) {
            showMinimized();
        }
    } else if (!isVisible() || isMinimized()) {
        showNormal();
    }
    Redraw();
    m_redrawTimer.start();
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
