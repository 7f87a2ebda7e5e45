#include "ConsolePane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "FixedFont.h"
#include "Text.h"

namespace quaddle {

namespace {

// Lines kept per run: lame writes a few dozen; an encoder that floods its output keeps its last.
constexpr std::size_t kKeptLines = 2000;
// A first line longer than this is no command line: it is cut there.
constexpr std::size_t kLongestCommand = 8192;

// The window's title names the program; a pane's leaves it out.
QString PaneTitle(const QString& runTitle) {
    static const QString suffix = QStringLiteral(" - Quaddle");
    return runTitle.endsWith(suffix) ? runTitle.chopped(suffix.size()) : runTitle;
}

}  // namespace

TConsolePane::TConsolePane(QWidget* parent)
    : QWidget(parent),
      m_screen(kKeptLines),
      m_name(new QLabel(this)),
      m_commandLabel(new QLabel(this)),
      m_view(new QPlainTextEdit(this)) {
    m_name->setTextFormat(Qt::PlainText);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_commandLabel->setTextFormat(Qt::PlainText);
    // A long command is cut at the pane's edge rather than widening the window; the whole of it
    // is in the tooltip and the output's description.
    m_commandLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    // Read with the keyboard too: a screen reader follows the caret through the output.
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setFont(FixedPitchFont());
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_name);
    header->addWidget(m_commandLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addWidget(m_view, 1);
    SetHeaderShown(false);
}

void TConsolePane::Claim(const QString& runTitle) {
    m_screen.Clear();
    m_runTitle = runTitle;
    m_title = PaneTitle(runTitle);
    m_command.clear();
    m_commandBytes.clear();
    m_commandTaken = false;
    m_claimed = true;
    m_claimedAt.start();
    m_name->setEnabled(true);
    ShowTitle();
}

void TConsolePane::Release() {
    m_claimed = false;
    // Greyed: the run is over, its output stays until the pane is taken again.
    m_name->setEnabled(false);
}

void TConsolePane::AppendOutput(std::string_view bytes) {
    if (!m_commandTaken) {
        const std::size_t end = bytes.find('\n');
        m_commandBytes.append(bytes.substr(0, std::min(end, kLongestCommand)));
        if (end != std::string_view::npos || m_commandBytes.size() >= kLongestCommand) {
            m_commandBytes.resize(std::min(m_commandBytes.size(), kLongestCommand));
            m_command = ToDisplay(m_commandBytes);
            m_commandBytes = std::string();
            m_commandTaken = true;
            ShowTitle();
        }
    }
    m_screen.Write(bytes);
}

void TConsolePane::ShowTitle() {
    m_name->setText(m_title);
    m_commandLabel->setText(m_command);
    m_commandLabel->setToolTip(m_command);
    // What a screen reader says of the output: the run it belongs to, and its command.
    m_view->setAccessibleName(m_title);
    m_view->setAccessibleDescription(m_command);
}

void TConsolePane::SetHeaderShown(bool shown) {
    m_name->setVisible(shown);
    m_commandLabel->setVisible(shown);
}

void TConsolePane::Redraw() {
    if (!m_screen.Changed()) {
        return;
    }
    QScrollBar* bar = m_view->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const std::size_t first = m_screen.FirstLine();
    const std::size_t changed = m_screen.FirstChangedLine();
    // The lines before `changed` are on show as they are: only the rest is drawn again, and the
    // lines that went from the top of the screen go from the view's. Otherwise, or when the
    // screen was cleared, the whole text is drawn anew.
    if (changed > first && changed > m_viewFirst && changed <= m_viewFirst + m_viewLines) {
        QTextDocument* document = m_view->document();
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        const auto kept = static_cast<int>(changed - m_viewFirst);
        if (kept < static_cast<int>(m_viewLines)) {
            const QTextBlock last = document->findBlockByNumber(kept - 1);
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        // The lines from `changed` on, if there are any: they may be empty.
        if (first + m_screen.LineCount() > changed) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(u'\n' + m_screen.TextFrom(changed));
        }
        if (first > m_viewFirst) {
            const QTextBlock top =
                document->findBlockByNumber(static_cast<int>(first - m_viewFirst));
            cursor.setPosition(0);
            cursor.setPosition(top.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
    } else {
        m_view->setPlainText(m_screen.Text());
    }
    m_viewFirst = first;
    m_viewLines = m_screen.LineCount();
    m_screen.ClearChanged();
    // Following the output, unless the user has scrolled up to read.
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void TConsolePane::Empty() {
    m_screen.Clear();
    m_screen.ClearChanged();
    m_view->clear();
    m_viewFirst = 0;
    m_viewLines = 0;
}

QStringList TConsolePane::LastLines(int count) const {
    return m_screen.LastLines(static_cast<std::size_t>(std::max(count, 0)));
}

QString TConsolePane::DrawnText() const {
    return m_view->toPlainText();
}

QSize TConsolePane::SizeFor(int columns, int lines) const {
    const QFontMetrics metrics(m_view->font());
    const int frame = 2 * m_view->frameWidth();
    const int margins = 2 * static_cast<int>(m_view->document()->documentMargin());
    const int bar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    const int width = metrics.horizontalAdvance(QString(columns, u'0')) + margins + frame + bar;
    int height = metrics.lineSpacing() * lines + margins + frame + bar;
    if (!m_name->isHidden()) {
        height += m_name->sizeHint().height() + layout()->spacing();
    }
    return {width, height};
}

}  // namespace quaddle
