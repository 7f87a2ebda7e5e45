#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace quaddle {

class TLineView;

// The batch report: one window for how the files of the latest batches ended. Each entry names
// the file and says what came of it (converted, and to which file; skipped or not converted, and
// why, with the last lines of its run's output when it ran; a problem of a converted file; a note),
// and the window's title and the line above the list count them. It opens by itself, without
// taking the focus, only when something was not converted; otherwise the user opens it (the
// notification's "Show Details"). Escape or the window manager closes it.
//
// A batch that begins while the window is closed begins a new report; while it is open, every
// batch of the session adds to it. However long it grows, the run's output is kept for the
// latest runs only, so that memory stays bounded, and the line above the list says how many runs'
// output was let go. The list draws only the lines in sight, so adding to a long list costs no
// more than adding to a short one; reasons wrap at the list's width. A screen reader reads the
// list as a list of entries, one a line of it, and the keys Up and Down move from one to the next.
class TReportWindow : public QWidget {
    Q_OBJECT

public:
    enum class Kind : quint8 { Converted, Skipped, NotConverted, Problem, Note };

    // The encoder's last lines are kept for this many of the latest runs that had output.
    static constexpr int kRunsWithOutput = 1000;

    TReportWindow();
    ~TReportWindow() override;

    // An entry for `file`. `text`: for a file converted, its result's path; otherwise a sentence
    // that says why, or the note. `outputTail`: the last lines of a failed run's output.
    void Add(Kind kind, const QString& file, const QString& text,
             const QStringList& outputTail = {});
    // A batch begins: unless the window is open, what it held has been seen or was not needed,
    // and the report begins anew.
    void BeginBatch();
    // Shows the window. Placed beside the drop window `beside` (within the screen's available
    // area, never covering the drop window) unless it is open already; `activate`: the user asked
    // for it, and it takes the focus.
    void ShowBeside(const QWidget* beside, bool activate);

    int Count(Kind kind) const;
    int EntryCount() const;
    // Runs whose output was let go to bound memory.
    int OutputLetGoCount() const;
    // The counts, as the title and the line above the list say them ("2 converted, 1 skipped").
    QString Counts() const;
    // The line above the list: the counts, and how much output was let go. Shown, as the title,
    // from the next update of the window, a few times a second.
    QString Notice() const;
    // The title that the counts give.
    QString Title() const;
    // The report as text, each entry's reason on one line, and one entry as a screen reader
    // reads it.
    QString Text() const;
    QString EntryText(int entry) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TList;

    void ShowCounts();

    std::unique_ptr<TList> m_list;
    QLabel* m_notice = nullptr;
    QTimer m_countsTimer;
    TLineView* m_view = nullptr;
};

}  // namespace quaddle
