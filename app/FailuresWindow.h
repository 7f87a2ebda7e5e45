#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace quaddle {

// One window for every file that was not converted, or whose source could not be trashed: each
// entry names the file, says why, and may show the last lines of its run's output. It appears
// without taking the focus and stays until the user closes it; closing it clears it. Only the
// newest lines are kept, so any number of failures costs bounded memory.
class TFailuresWindow : public QWidget {
    Q_OBJECT

public:
    TFailuresWindow();

    void AddEntry(const QString& file, const QString& reason, const QStringList& outputTail = {});
    void AddNote(const QString& file, const QString& note);
    int EntryCount() const { return m_entryCount; }
    QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* m_text = nullptr;
    int m_entryCount = 0;
};

}  // namespace quaddle
