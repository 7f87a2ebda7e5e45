// Enhanced metafiles: libemf2svg turns the records into SVG, which Qt SVG draws.

#include <emf2svg.h>

#include <QSvgRenderer>

#include "Decoders.h"

namespace quaddle::pictures {
namespace {

// Metafiles give their size in physical units; the window draws at the usual screen density.
constexpr double kScreenDpi = 96.0;
constexpr double kHundredthMmPerInch = 2540.0;

}  // namespace

QImage ReadEnhancedMetafile(const QString& path, QSize box) {
    QByteArray data = ReadWholeFile(path);

    // The header record: type 1, the picture's bounds in device pixels (inclusive), its frame in
    // hundredths of a millimetre, and the signature " EMF".
    constexpr qsizetype kHeaderSize = 88;
    constexpr qint32 kHeaderType = 1;
    constexpr qint32 kSignature = 0x464D4520;
    if (data.size() < kHeaderSize || Int32At(data, 0) != kHeaderType ||
        Int32At(data, 40) != kSignature) {
        ThrowUnreadable(path);
    }
    const double boundsWidth = double(Int32At(data, 16)) - Int32At(data, 8) + 1;
    const double boundsHeight = double(Int32At(data, 20)) - Int32At(data, 12) + 1;
    const double frameWidth = double(Int32At(data, 32)) - Int32At(data, 24);
    const double frameHeight = double(Int32At(data, 36)) - Int32At(data, 28);

    // Like the system's own metafile pictures, the natural size is the frame at screen
    // density; the bounds stand in when a writer left the frame empty.
    QSizeF natural(frameWidth * kScreenDpi / kHundredthMmPerInch,
                   frameHeight * kScreenDpi / kHundredthMmPerInch);
    if (natural.isEmpty()) {
        natural = QSizeF(boundsWidth, boundsHeight);
    }

    generatorOptions options{};
    char noNamespace[] = "";
    options.nameSpace = noNamespace;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* svgText = nullptr;
    size_t svgLength = 0;
    const int converted = emf2svg(data.data(), size_t(data.size()), &svgText, &svgLength, &options);
    const CBuffer<char> svg(svgText);
    if (!converted || svg == nullptr) {
        ThrowUnreadable(path);
    }

    QSvgRenderer renderer(QByteArray(svg.get(), qsizetype(svgLength)));
    // The SVG is placed at the bounds' top left corner but declares a size one pixel short of
    // the inclusive bounds, so the whole bounds are given as its view.
    if (renderer.isValid() && boundsWidth > 0 && boundsHeight > 0) {
        renderer.setViewBox(QRectF(0, 0, boundsWidth, boundsHeight));
    }
    return RenderSvg(renderer, natural, box, path);
}

}  // namespace quaddle::pictures
