// SVG drawings through Qt SVG, drawn at their natural size scaled down to fit the box. The
// enhanced metafiles come here too, once converted to SVG.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "Decoders.h"

namespace quaddle::pictures {

QImage RenderSvg(QSvgRenderer& renderer, QSizeF natural, QSize box, const QString& path) {
    const QSize size = FitInBox(natural, box);
    if (!renderer.isValid() || size.isEmpty()) {
        ThrowUnreadable(path);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QImage ReadSvg(const QString& path, QSize box) {
    QSvgRenderer renderer(ReadWholeFile(path));
    return RenderSvg(renderer, renderer.defaultSize(), box, path);
}

}  // namespace quaddle::pictures
