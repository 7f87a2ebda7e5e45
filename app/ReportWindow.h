#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace quaddle {

class TLineView;

// One window for every file that was not converted, or whose source could not be trashed: each
// entry names the file, says why, and may show the last lines of its run's output. Notes about
// files that were converted (an earlier file moved out of the way) are listed in it too, set
// apart and not counted as failures. It appears without taking the focus and stays until the
// user closes it; closing it clears it.
//
// Every entry of the session keeps its line, however many there are; the output is kept for the
// latest runs only, so that memory stays bounded, and the line above the list says how many runs'
// output was let go. The list draws only the lines in sight, so adding to a long list costs no
// more than adding to a short one.
class TFailuresWindow : public QWidget {
    Q_OBJECT

public:
    // The encoder's last lines are kept for this many of the latest runs that had output.
    static constexpr int kRunsWithOutput = 1000;

    TFailuresWindow();
    ~TFailuresWindow() override;

    // A file that was not converted, why, and the last lines of its run's output, if it ran.
    void AddEntry(const QString& file, const QString& reason, const QStringList& outputTail = {});
    // Something the user should know about a file that is not a failure.
    void AddNote(const QString& file, const QString& note);

    // Files not converted, and notes, since the window was last closed.
    int EntryCount() const;
    int NoteCount() const;
    // Runs whose output was let go to bound memory.
    int OutputLetGoCount() const;
    // The line above the list: the counts, and how much output was let go. Shown from the
    // next update of the window, a few times a second.
    QString Notice() const;
    // The list as shown, line by line.
    QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class TList;

    void ShowAdded();

    std::unique_ptr<TList> m_list;
    QLabel* m_notice = nullptr;
    QTimer m_noticeTimer;
    TLineView* m_view = nullptr;
};

}  // namespace quaddle
