#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <string_view>

#include "TerminalText.h"

namespace quaddle {

// The window that shows an encoder run's output as a terminal would show it: progress lines and
// the bit-rate histogram are redrawn in place. It keeps a bounded tail of the output and draws it
// a few times a second, so that however fast the encoder writes, memory stays bounded and the
// encoder is never held back by drawing. It never takes the focus.
class TConsoleWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    TConsoleWindow();
    ~TConsoleWindow() override;

    // Empties the text for a new run; nothing is drawn yet.
    void Reset();
    // Takes the encoder's raw output; it is drawn at the next redraw.
    void AppendOutput(std::string_view bytes);
    // Shows the window for a run, titled, minimised or not, without activating it.
    void Present(const QString& title, bool minimized);
    // Draws the text now if it changed since the last draw (and the window can be seen).
    void Redraw();
    QStringList LastLines(int count) const;
    // The whole text as drawn at the next redraw.
    QString ScreenText() const { return m_screen.Text(); }

    // Windows of this kind alive in the process: the tests check that none outlive a batch.
    static int LiveCount();

protected:
    void changeEvent(QEvent* event) override;

private:
    TTerminalText m_screen;
    QTimer m_redrawTimer;
};

}  // namespace quaddle
