// Icon files: of the sizes an icon file holds, the window shows the one nearest to the standard
// icon size.

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Decoders.h"

namespace quaddle::pictures {
namespace {

constexpr int kIconSize = 32;

}  // namespace

QImage ReadIcon(const QString& path, QSize box) {
    QByteArray data = ReadWholeFile(path);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);  // the extension alone picks the reader
    QImage best;
    int bestDistance = INT_MAX;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            ThrowUnreadable(path);
        }
        const QImage image = reader.read();
        if (image.isNull()) {
            ThrowUnreadable(path);
        }
        const int distance =
            std::abs(image.width() - kIconSize) + std::abs(image.height() - kIconSize);
        if (distance < bestDistance) {
            best = image;
            bestDistance = distance;
        }
    }
    return CutToBox(best, box);
}

}  // namespace quaddle::pictures
