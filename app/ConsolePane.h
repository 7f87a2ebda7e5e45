#pragma once

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>

#include "TerminalText.h"

class QLabel;
class QPlainTextEdit;

namespace quaddle {

// One encoder run's output in the console window, as a terminal would show it: progress lines
// and the bit-rate histogram are redrawn in place. Above it, when the window shows several runs,
// a header names the run (its file, how far the batch is) and its command. It keeps a bounded
// tail of the output and draws only the lines that changed since it last drew, so however fast
// the encoder writes, memory stays bounded and drawing never holds the encoder back.
class TConsolePane : public QWidget {
    Q_OBJECT

public:
    explicit TConsolePane(QWidget* parent = nullptr);

    // Taken for a new run titled "a.wav - 3 of 20 - Quaddle", which the pane shows without the
    // program's name: the text is emptied, nothing is drawn yet.
    void Claim(const QString& runTitle);
    // The run has ended; its output stays in sight until the pane is taken again.
    void Release();
    bool Claimed() const { return m_claimed; }
    // How long the run that holds the pane has been going.
    qint64 ClaimedForMs() const { return m_claimedAt.elapsed(); }
    const QString& RunTitle() const { return m_runTitle; }
    const QString& Title() const { return m_title; }
    // The run's command: the first line of its output, which the run writes itself.
    const QString& Command() const { return m_command; }

    // Takes the encoder's raw output; it is drawn at the next Redraw().
    void AppendOutput(std::string_view bytes);
    // Draws the lines that changed since the last time.
    void Redraw();
    // Lets the text go, while the window is hidden.
    void Empty();
    void SetHeaderShown(bool shown);

    QStringList LastLines(int count) const;
    // The whole text as drawn at the next redraw.
    QString ScreenText() const { return m_screen.Text(); }
    // The text on show now.
    QString DrawnText() const;
    // Room for `lines` lines of `columns` characters of the output, with the header when shown.
    QSize SizeFor(int columns, int lines) const;

private:
    void ShowTitle();

    TTerminalText m_screen;
    QLabel* m_name;
    QLabel* m_commandLabel;
    QPlainTextEdit* m_view;
    QString m_runTitle;
    QString m_title;
    QString m_command;
    std::string m_commandBytes;  // the first line, until it is whole
    bool m_commandTaken = false;
    bool m_claimed = false;
    QElapsedTimer m_claimedAt;
    // The screen's lines the view holds: numbers m_viewFirst to m_viewFirst + m_viewLines - 1.
    std::size_t m_viewFirst = 0;
    std::size_t m_viewLines = 0;
};

}  // namespace quaddle
