// A drop target for checking the drag and drop technique of the end-to-end tests on its own,
// without the program under test:
//
//     drop_target X Y
//
// shows a 119 by 119 window titled "drop target" at (X, Y), accepts drops of URLs, prints each
// dropped local path on a line (its bytes exactly, also where they are not UTF-8) followed by a
// line "end", and exits after the first drop.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DropTarget : public QWidget {
public:
    DropTarget() {
        setWindowTitle(QStringLiteral("drop target"));
        setWindowFlags(Qt::FramelessWindowHint);
        setFixedSize(119, 119);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
        }
    }

    void dropEvent(QDropEvent* event) override {
        const QList<QUrl> urls = event->mimeData()->urls();
        for (const QUrl& url : urls) {
            // Decoded from the URL's own escapes: a QString on the way would lose a byte that is
            // not UTF-8.
            const QByteArray path =
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            std::fwrite(path.constData(), 1, static_cast<size_t>(path.size()), stdout);
            std::fputc('\n', stdout);
        }
        std::printf("end\n");
        std::fflush(stdout);
        event->acceptProposedAction();
        // Leave after the drop has been acknowledged to the source.
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: drop_target X Y\n");
        return 2;
    }
    DropTarget window;
    window.move(args.at(1).toInt(), args.at(2).toInt());
    window.show();
    return QApplication::exec();
}
