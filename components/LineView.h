#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QTimer>

namespace quaddle {

// How a line is drawn: in the view's font, bold, or italic. The colours are the palette's.
enum class TLineLook : quint8 { Plain, Strong, Aside };

// What a TLineView shows. Lines are made when they are drawn or copied, so a list of any length
// costs only what its owner keeps.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int LineCount() const = 0;
    virtual QString Line(int line) const = 0;
    virtual TLineLook Look(int line) const = 0;
};

// A read-only list of text lines that draws only the lines in sight, so that adding or removing
// lines costs the same however long the list is (an item view lays out every row again at each
// insertion). Changes of the lines are drawn a few times a second, however fast they come.
// Whole lines are selected with the mouse (Shift extends) or Ctrl+A and copied with Ctrl+C or
// the context menu; on X11 a selection made with the mouse is also the primary selection. At the
// end of the list the view follows new lines; elsewhere it keeps its place, also when lines
// above it go.
class TLineView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TLineView(const LineSource& source, QWidget* parent = nullptr);

    // The source tells of each change of its lines once it has made it. The view is brought up
    // to date at its next refresh, a reset at once.
    void LinesInserted(int first, int count);
    void LinesRemoved(int first, int count);
    void LinesReset();

    // The selected lines, first to last; none when first is -1.
    int SelectionFirst() const;
    int SelectionLast() const;
    void SelectLines(int first, int last);
    void SelectAll();
    void ClearSelection();
    QString SelectedText() const;
    void CopySelection() const;

    // The first line in sight, and how many lines the view has room for.
    int TopLine() const;
    int LinesInSight() const;
    void ScrollToLine(int line);
    void ScrollToEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int LastTop() const;
    void ScheduleRefresh();
    void Refresh();
    void Scrolled(int value);
    void UpdateFonts();
    void UpdateScrollBars();
    void MeasureLines(int first, int count);
    int LineAt(int y) const;
    const QFont& FontOf(TLineLook look) const;

    const LineSource& m_source;
    QFont m_strong;
    QFont m_aside;
    int m_lineHeight = 1;
    // The widest line met so far, in pixels, and the longest in characters: only a line longer
    // than any before is measured, so appending costs no text layout.
    int m_widest = 0;
    qsizetype m_longest = 0;
    int m_anchor = -1;
    int m_cursor = -1;
    // Where the view stands, which the scroll bars show from the next refresh on: at the end,
    // following new lines, or at a top line of its own.
    bool m_atEnd = true;
    int m_top = 0;
    bool m_refreshing = false;
    QTimer m_refreshTimer;
};

}  // namespace quaddle
