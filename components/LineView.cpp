#include "LineView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quaddle {

using namespace Qt::StringLiterals;

namespace {

// Space left of the text, in pixels.
constexpr int kMargin = 4;
// Changes of the lines are drawn this often at most: a line added for each run of a batch must
// not cost a drawing of the window each.
constexpr int kRefreshMs = 200;

}  // namespace

TLineView::TLineView(const LineSource& source, QWidget* parent)
    : QAbstractScrollArea(parent), m_source(source) {
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    UpdateFonts();
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &TLineView::Refresh);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TLineView::Scrolled);
}

void TLineView::LinesInserted(int first, int count) {
    if (count <= 0) {
        return;
    }
    for (int* mark : {&m_anchor, &m_cursor}) {
        if (*mark >= first) {
            *mark += count;
        }
    }
    if (!m_atEnd && first <= m_top) {
        m_top += count;
    }
    MeasureLines(first, count);
    ScheduleRefresh();
}

void TLineView::LinesRemoved(int first, int count) {
    if (count <= 0) {
        return;
    }
    if (m_anchor >= 0) {
        if (SelectionLast() < first) {
            // Untouched.
        } else if (SelectionFirst() >= first + count) {
            m_anchor -= count;
            m_cursor -= count;
        } else {
            ClearSelection();
        }
    }
    if (!m_atEnd && first < m_top) {
        // The lines in sight stay in sight.
        m_top = std::max(first, m_top - count);
    }
    ScheduleRefresh();
}

void TLineView::LinesReset() {
    m_anchor = -1;
    m_cursor = -1;
    m_widest = 0;
    m_longest = 0;
    m_atEnd = true;
    m_top = 0;
    MeasureLines(0, m_source.LineCount());
    horizontalScrollBar()->setValue(0);
    Refresh();
}

int TLineView::SelectionFirst() const {
    return m_anchor < 0 ? -1 : std::min(m_anchor, m_cursor);
}

int TLineView::SelectionLast() const {
    return m_anchor < 0 ? -1 : std::max(m_anchor, m_cursor);
}

void TLineView::SelectLines(int first, int last) {
    const int count = m_source.LineCount();
    if (count == 0 || first < 0) {
        ClearSelection();
        return;
    }
    m_anchor = std::clamp(first, 0, count - 1);
    m_cursor = std::clamp(last, 0, count - 1);
    viewport()->update();
}

void TLineView::SelectAll() {
    SelectLines(0, m_source.LineCount() - 1);
}

void TLineView::ClearSelection() {
    m_anchor = -1;
    m_cursor = -1;
    viewport()->update();
}

QString TLineView::SelectedText() const {
    const int first = SelectionFirst();
    QString text;
    for (int line = first; line >= 0 && line <= SelectionLast(); ++line) {
        if (line > first) {
            text += u'\n';
        }
        text += m_source.Line(line);
    }
    return text;
}

void TLineView::CopySelection() const {
    if (SelectionFirst() >= 0) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

int TLineView::TopLine() const {
    return m_atEnd ? LastTop() : std::min(m_top, LastTop());
}

int TLineView::LinesInSight() const {
    return std::max(1, viewport()->height() / m_lineHeight);
}

void TLineView::ScrollToLine(int line) {
    m_top = std::clamp(line, 0, LastTop());
    m_atEnd = m_top == LastTop();
    Refresh();
}

void TLineView::ScrollToEnd() {
    m_atEnd = true;
    Refresh();
}

int TLineView::LastTop() const {
    return std::max(0, m_source.LineCount() - LinesInSight());
}

void TLineView::ScheduleRefresh() {
    if (!m_refreshTimer.isActive()) {
        m_refreshTimer.start();
    }
}

void TLineView::Refresh() {
    m_refreshTimer.stop();
    m_refreshing = true;
    UpdateScrollBars();
    verticalScrollBar()->setValue(TopLine());
    m_refreshing = false;
    viewport()->update();
}

void TLineView::Scrolled(int value) {
    // Moved by the user (scroll bar, wheel, keys): at the bottom of the bar the view follows
    // the end again.
    if (!m_refreshing) {
        m_top = value;
        m_atEnd = value == verticalScrollBar()->maximum();
    }
}

void TLineView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    const int count = m_source.LineCount();
    const int top = TopLine();
    const int width = viewport()->width();
    const int left = kMargin - horizontalScrollBar()->value();
    const int ascent = QFontMetrics(font()).ascent();
    const int first = SelectionFirst();
    const int last = SelectionLast();
    for (int row = 0, line = top; line < count && row * m_lineHeight < viewport()->height();
         ++row, ++line) {
        const int y = row * m_lineHeight;
        const bool selected = line >= first && line <= last && first >= 0;
        if (selected) {
            painter.fillRect(0, y, width, m_lineHeight, colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.setFont(FontOf(m_source.Look(line)));
        painter.drawText(left, y + ascent, m_source.Line(line));
    }
}

void TLineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Refresh();
}

void TLineView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateFonts();
        m_widest = 0;
        m_longest = 0;
        MeasureLines(0, m_source.LineCount());
        Refresh();
    }
}

void TLineView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

void TLineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_source.LineCount() == 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int line = LineAt(event->position().toPoint().y());
    if (event->modifiers().testFlag(Qt::ShiftModifier) && m_anchor >= 0) {
        m_cursor = line;
    } else {
        m_anchor = line;
        m_cursor = line;
    }
    viewport()->update();
}

void TLineView::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton) || m_anchor < 0) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const int y = event->position().toPoint().y();
    // Dragged past an edge: the list moves a line at a time.
    if (y < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (y >= viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    m_cursor = LineAt(y);
    viewport()->update();
}

void TLineView::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QApplication::clipboard();
    if (event->button() == Qt::LeftButton && m_anchor >= 0 && clipboard->supportsSelection()) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TLineView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        CopySelection();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        ScrollToLine(0);
    } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        ScrollToEnd();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TLineView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(u"&Copy"_s, this, &TLineView::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(SelectionFirst() >= 0);
    QAction* all = menu.addAction(u"Select &All"_s, this, &TLineView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_source.LineCount() > 0);
    menu.exec(event->globalPos());
}

void TLineView::UpdateFonts() {
    m_strong = font();
    m_strong.setBold(true);
    m_aside = font();
    m_aside.setItalic(true);
    m_lineHeight =
        std::max({QFontMetrics(font()).lineSpacing(), QFontMetrics(m_strong).lineSpacing(),
                  QFontMetrics(m_aside).lineSpacing(), 1});
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(QFontMetrics(font()).averageCharWidth());
}

void TLineView::UpdateScrollBars() {
    const int count = m_source.LineCount();
    const int inSight = LinesInSight();
    verticalScrollBar()->setPageStep(inSight);
    verticalScrollBar()->setRange(0, std::max(0, count - inSight));
    const int width = viewport()->width();
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setRange(0, std::max(0, m_widest + 2 * kMargin - width));
}

void TLineView::MeasureLines(int first, int count) {
    for (int line = first; line < first + count; ++line) {
        const QString text = m_source.Line(line);
        if (text.size() > m_longest) {
            m_longest = text.size();
            m_widest = std::max(m_widest,
                                QFontMetrics(FontOf(m_source.Look(line))).horizontalAdvance(text));
        }
    }
}

int TLineView::LineAt(int y) const {
    const int line = TopLine() + (y < 0 ? -1 : y / m_lineHeight);
    return std::clamp(line, 0, std::max(0, m_source.LineCount() - 1));
}

const QFont& TLineView::FontOf(TLineLook look) const {
    switch (look) {
        case TLineLook::Strong:
            return m_strong;
        case TLineLook::Aside:
            return m_aside;
        case TLineLook::Plain:
            break;
    }
    return font();
}

}  // namespace quaddle
