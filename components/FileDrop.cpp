#include "FileDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace quaddle {

namespace {

// Copy is preferred so that no drag source takes a drop here for a move and removes the files
// that are about to be converted.
void AcceptDrag(QDropEvent* event) {
    if (event->possibleActions().testFlag(Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (event->possibleActions().testFlag(Qt::LinkAction)) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

// The path of a local file's URL as the file system's bytes. QUrl::toLocalFile() decodes them as
// UTF-8 text, which turns a byte that is no UTF-8 into U+FFFD: the name of another file.
QByteArray LocalPath(const QUrl& url) {
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host != QStringLiteral("localhost")) {
        path.prepend("//" + host.toUtf8());  // a share on another host, as toLocalFile() gives it
    }
    return path;
}

}  // namespace

TFileDrop::TFileDrop(QObject* owner) : QObject(owner) {}

TFileDrop::~TFileDrop() {
    if (m_control) {
        Detach();
    }
}

void TFileDrop::SetEnableDrop(bool enable) {
    if (!m_control) {
        return;
    }
    m_enableDrop = enable;
    m_control->setAcceptDrops(enable);
}

void TFileDrop::SetDropControl(QWidget* control) {
    if (control == m_control) {
        return;
    }
    if (m_control) {
        Detach();
    }
    if (control != nullptr) {
        Attach(control);
    }
}

void TFileDrop::Attach(QWidget* control) {
    m_control = control;
    control->installEventFilter(this);
    // A widget destroyed while attached can accept nothing any more.
    connect(control, &QObject::destroyed, this, [this] { m_enableDrop = false; });
    SetEnableDrop(true);
}

void TFileDrop::Detach() {
    m_control->removeEventFilter(this);
    SetEnableDrop(false);
    disconnect(m_control, &QObject::destroyed, this, nullptr);
    m_control = nullptr;
}

bool TFileDrop::HoldsLocalFiles(const QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data == nullptr || !data->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool TFileDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_control || !m_enableDrop) {
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (HoldsLocalFiles(drag)) {
                AcceptDrag(drag);
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!HoldsLocalFiles(drop)) {
                drop->ignore();
                return true;
            }
            QList<QByteArray> files;
            const QList<QUrl> urls = drop->mimeData()->urls();
            for (const QUrl& url : urls) {
                files.append(LocalPath(url));
            }
            const QPoint point = drop->position().toPoint();
            AcceptDrag(drop);
            // The drag source is answered when this event returns; the list changes and
            // OnDrop runs only afterwards, so a long batch never holds the source.
            QMetaObject::invokeMethod(
                this, [this, files, point] { Deliver(files, point); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

void TFileDrop::DropFiles(const QList<QByteArray>& files) {
    QMetaObject::invokeMethod(
        this, [this, files] { Deliver(files, QPoint()); }, Qt::QueuedConnection);
}

void TFileDrop::Deliver(const QList<QByteArray>& files, QPoint point) {
    m_files = files;
    m_fileCount = static_cast<int>(files.size());
    m_dropPoint = point;
    Q_EMIT OnDrop(this, m_files);
}

}  // namespace quaddle
