#include "Decoders.h"

#include <QFile>
#include <algorithm>

#include "Pictures.h"

namespace quaddle::pictures {

void ThrowUnreadable(const QString& path) {
    throw PictureError("Unable to read the picture " + path.toStdString());
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ThrowUnreadable(path);
    }
    return file.readAll();
}

QRect VisibleRect(QSize picture, QSize box) {
    const int width = std::min(picture.width(), box.width());
    const int height = std::min(picture.height(), box.height());
    return QRect((picture.width() - width) / 2, (picture.height() - height) / 2, width, height);
}

QImage CutToBox(const QImage& image, QSize box) {
    const QRect visible = VisibleRect(image.size(), box);
    return visible == image.rect() ? image : image.copy(visible);
}

QSize FitInBox(QSizeF natural, QSize box) {
    if (!(natural.width() > 0 && natural.height() > 0)) {
        return {};
    }
    if (natural.width() > box.width() || natural.height() > box.height()) {
        natural = natural.scaled(QSizeF(box), Qt::KeepAspectRatio);
    }
    return QSize(std::max(1, qRound(natural.width())), std::max(1, qRound(natural.height())));
}

}  // namespace quaddle::pictures
