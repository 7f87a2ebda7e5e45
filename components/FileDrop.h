#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QDropEvent;
class QWidget;

namespace quaddle {

// Lets a widget receive local files dropped on it and hands them on as an ordered list of
// paths followed by OnDrop. A path is the file system's bytes, exactly as the drag source named
// the file: a name that is no valid UTF-8 still names that file and no other. Attaching installs an
// event filter on the widget that handles the drag and drop events of local files and passes every
// other event on unchanged.
//
// A drop is acknowledged to the drag source at once; the list is replaced and OnDrop raised
// right after, from the event loop. A drop that arrives while an OnDrop handler runs a nested
// event loop replaces the list and raises OnDrop again before that handler resumes.
class TFileDrop : public QObject {
    Q_OBJECT

public:
    explicit TFileDrop(QObject* owner = nullptr);
    ~TFileDrop() override;

    // The paths of the last drop, in the drag source's order.
    QList<QByteArray> Files() const { return m_files; }
    int FileCount() const { return m_fileCount; }

    // True only while a widget is attached. Writing it while detached has no effect.
    bool EnableDrop() const { return m_enableDrop; }
    void SetEnableDrop(bool enable);

    // Attaching turns drops on; the same widget again does nothing; nullptr detaches and turns
    // drops off. Another widget while one is attached detaches the first.
    QWidget* DropControl() const { return m_control; }
    void SetDropControl(QWidget* control);

    // Where the last drop landed, in the attached widget's coordinates; (0, 0) before any.
    QPoint DropPoint() const { return m_dropPoint; }

    // Takes files that reach the widget another way (named on the command line) as a drop on it:
    // the list is replaced and OnDrop raised right after, from the event loop, as for a drop.
    void DropFiles(const QList<QByteArray>& files);

Q_SIGNALS:
    // Raised once per drop, after Files, FileCount and DropPoint hold that drop; `files` is that
    // drop's list.
    void OnDrop(quaddle::TFileDrop* sender, const QList<QByteArray>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach(QWidget* control);
    void Detach();
    void Deliver(const QList<QByteArray>& files, QPoint point);
    static bool HoldsLocalFiles(const QDropEvent* event);

    QList<QByteArray> m_files;
    int m_fileCount = 0;
    bool m_enableDrop = false;
    QPoint m_dropPoint;
    QPointer<QWidget> m_control;
};

}  // namespace quaddle
