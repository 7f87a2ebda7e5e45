// Saves the whole X screen as a PNG once it has settled, for the screenshot that the AppStream
// metainfo names:
//   quaddle_grab_screen OUTPUT.png
// A window that has just mapped may not have painted yet, so the screen is grabbed until two
// grabs a moment apart agree.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "%s: no screen\n", argv[0]);
        return 1;
    }
    QImage last = screen->grabWindow(0).toImage();
    for (int tries = 0; tries < 50; ++tries) {
        QThread::msleep(200);
        QImage next = screen->grabWindow(0).toImage();
        if (next == last) {
            break;
        }
        last = std::move(next);
    }
    if (!last.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
