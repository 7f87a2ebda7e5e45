// Renders the program's icon source as a square PNG of the given size for the icon theme:
//   quaddle_render_icon SOURCE SIZE OUTPUT.png
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    const int size = QString::fromLocal8Bit(argv[2]).toInt();
    if (source.isNull() || size <= 0) {
        std::fprintf(stderr, "%s: cannot read %s or bad size %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    // Whole multiples keep the pixel art crisp; other sizes are smoothed.
    const bool wholeMultiple = size % source.width() == 0;
    const QImage icon =
        source.convertToFormat(QImage::Format_ARGB32)
            .scaled(size, size, Qt::KeepAspectRatio,
                    wholeMultiple ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
