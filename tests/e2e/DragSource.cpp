// A drag source for the end-to-end tests, standing in for a file manager:
//
//     drag_source X Y FILE...
//
// shows a small window titled "drag source" at (X, Y) and, when the left button is pressed on it
// and moved, drags the files as local file URLs in the given order (a real QDrag, so XDND to any
// window on the display), proposing a copy as file managers do. It prints the drop action ("copy",
// "move", "link" or "ignore") once the drag has ended.
//
// Over XDND the target fetches the dropped data from the source after the drop, so the source must
// still be there then: it prints "delivered" when the target has taken the URL list, and exits a
// moment later (or after a minute if nobody ever asks).

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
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

// Notices when the drop target reads the URL list, which it does through the X selection.
class FileListData : public QMimeData {
protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType == QStringLiteral("text/uri-list") && !delivered_) {
            delivered_ = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("delivered\n");
                std::fflush(stdout);
                QTimer::singleShot(500, qApp, &QApplication::quit);
            });
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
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
        auto* mime = new FileListData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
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
        urls.append(QUrl::fromLocalFile(args.at(i)));
    }
    DragSource window(urls);
    window.move(args.at(1).toInt(), args.at(2).toInt());
    window.show();
    return QApplication::exec();
}
