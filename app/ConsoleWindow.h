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

    // Takes the window for a new run: the text is emptied, the title and the state are noted.
    // No window work is done here; it all happens at the next update.
    void Claim(const QString& title, bool minimized);
    // The run has ended: unless another run claims the window first, the next update hides it.
    void Release();
    // Takes the encoder's raw output; it is drawn at the next update.
    void AppendOutput(std::string_view bytes);
    // Brings the window up to date, a few times a second while it is claimed: shown or
    // minimised without activating it, titled, its text drawn if it changed and can be seen.
    void Update();
    QStringList LastLines(int count) const;
    // The whole text as drawn at the next redraw.
    QString ScreenText() const { return m_screen.Text(); }

    // Windows of this kind alive in the process: the tests check that none outlive a batch.
    static int LiveCount();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Redraw();

    TTerminalText m_screen;
    QTimer m_updateTimer;
    QString m_title;
    bool m_minimized = false;
    bool m_claimed = false;
};

}  // namespace quaddle
