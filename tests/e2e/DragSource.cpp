// A drag source for the end-to-end tests, standing in for a file manager:
//
//     drag_source X Y FILE...
//
// shows a small window titled "drag source" at (X, Y) and, when the left button is pressed on it
// and moved, drags the files as local file URLs in the given order (a real QDrag, so XDND to any
// window on the display), proposing a copy as file managers do. A FILE is a path, or, when it
// starts with "file://", a URL already percent-encoded as a file manager sends it: that is how a
// test drops a name that is not valid UTF-8 ("file:///tmp/x/a%FF.wav" is the file a\xFF.wav).
//
// While a target under the pointer accepts the drag, the title says with which action, e.g.
// "drag source: copy", so that a test releases the button only once the drop will be taken. Once
// the drag has ended it prints the drop action ("copy", "move", "link" or "ignore").
//
// Over XDND the target fetches the dropped data from the source after the drop, so the source must
// still be there then. QDrag::exec returns as soon as the drop has been sent, and a target may read
// the list while the pointer only passes over it, so neither tells that the files arrived: the
// source prints "delivered" when the target reads the URL list after the drop, and exits once the
// target has reported the drop finished (XdndFinished), or after a minute if it never does.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

const char* actionName(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return "copy";
        case Qt::MoveAction:
            return "move";
        case Qt::LinkAction:
            return "link";
        default:
            return "ignore";
    }
}

// Notices when the drop target reads the URL list after the drop, through the X selection.
class FileListData : public QMimeData {
public:
    void dropSent() { dropSent_ = true; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == QStringLiteral("text/uri-list") && dropSent_ && !delivered_) {
            delivered_ = true;
            std::printf("delivered\n");
            std::fflush(stdout);
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    bool dropSent_ = false;
    mutable bool delivered_ = false;
};

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("drag source"));
        // Above other windows, so that a console window placed over it cannot take the press.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setFixedSize(80, 80);
        setStyleSheet(QStringLiteral("background: #3070c0"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressedAt_ = event->position().toPoint();
            pressed_ = true;
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_ || dragging_ || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - pressedAt_).manhattanLength() <
                QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
        QPointer<FileListData> mime = new FileListData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        connect(drag, &QDrag::actionChanged, this, [this](Qt::DropAction action) {
            setWindowTitle(action == Qt::IgnoreAction
                               ? QStringLiteral("drag source")
                               : QStringLiteral("drag source: ") +
                                     QString::fromLatin1(actionName(action)));
        });
        // Qt's X11 drag keeps the QDrag until the target's XdndFinished, then deletes it: from
        // then on the target needs nothing more from us.
        connect(drag, &QObject::destroyed, qApp, &QApplication::quit, Qt::QueuedConnection);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        if (mime) {
            mime->dropSent();
        }
        std::printf("%s\n", actionName(action));
        std::fflush(stdout);
        QTimer::singleShot(60000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
    QPoint pressedAt_;
    bool pressed_ = false;
    bool dragging_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: drag_source X Y FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (qsizetype i = 3; i < args.size(); ++i) {
        const QString& file = args.at(i);
        const QUrl url = file.startsWith(QStringLiteral("file://"))
                             ? QUrl::fromEncoded(file.toUtf8(), QUrl::StrictMode)
                             : QUrl::fromLocalFile(file);
        if (!url.isValid()) {
            std::fprintf(stderr, "drag_source: not a valid URL: %s\n", qPrintable(file));
            return 2;
        }
        urls.append(url);
    }
    DragSource window(urls);
    window.move(args.at(1).toInt(), args.at(2).toInt());
    window.show();
    return QApplication::exec();
}
