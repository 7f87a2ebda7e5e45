#include "PictureLoader.h"

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Error.h"

// The resources are compiled into a static library; naming their initialiser here makes the
// linker keep them in every program that uses the pictures.
static void RegisterResources() {
    Q_INIT_RESOURCE(quaddle);
}

namespace quaddle {
namespace {

// Metafiles give their size in physical units; the window draws at the usual screen density.
constexpr double kScreenDpi = 96.0;
constexpr double kHundredthMmPerInch = 2540.0;
// Of an icon file's sizes, the window shows the one nearest to the standard icon size.
constexpr int kIconSize = 32;

[[noreturn]] void ThrowUnreadable(const QString& path) {
    throw Error("Unable to read the picture " + path.toStdString());
}

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ThrowUnreadable(path);
    }
    return file.readAll();
}

// A metafile is shown at its natural size unless that exceeds the picture box; then it is
// scaled down to fit, keeping its aspect ratio. An empty size gives an empty result.
QSize FitInPictureBox(QSizeF natural) {
    if (!(natural.width() > 0 && natural.height() > 0)) {
        return {};
    }
    if (natural.width() > kPictureBoxSize || natural.height() > kPictureBoxSize) {
        natural = natural.scaled(kPictureBoxSize, kPictureBoxSize, Qt::KeepAspectRatio);
    }
    return QSize(std::max(1, qRound(natural.width())), std::max(1, qRound(natural.height())));
}

// Draws SVG text into a transparent pixmap of the metafile's size. A non-empty viewBox replaces
// the one the SVG declares.
QPixmap RenderSvg(const QByteArray& svg, const QRectF& viewBox, QSizeF natural,
                  const QString& path) {
    QSvgRenderer renderer(svg);
    const QSize size = FitInPictureBox(natural);
    if (!renderer.isValid() || size.isEmpty()) {
        ThrowUnreadable(path);
    }
    if (!viewBox.isEmpty()) {
        renderer.setViewBox(viewBox);
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return QPixmap::fromImage(image);
}

// A little-endian number inside a file's bytes, or 0 past their end.
template <typename T>
T NumberAt(const QByteArray& data, qsizetype offset) {
    const QByteArrayView bytes(data);
    if (offset < 0 || offset > bytes.size() - qsizetype(sizeof(T))) {
        return 0;
    }
    return qFromLittleEndian<T>(bytes.data() + offset);
}
qint16 Int16At(const QByteArray& data, qsizetype offset) {
    return NumberAt<qint16>(data, offset);
}
quint16 UInt16At(const QByteArray& data, qsizetype offset) {
    return NumberAt<quint16>(data, offset);
}
qint32 Int32At(const QByteArray& data, qsizetype offset) {
    return NumberAt<qint32>(data, offset);
}
quint32 UInt32At(const QByteArray& data, qsizetype offset) {
    return NumberAt<quint32>(data, offset);
}

// Qt shows a cut-off bitmap as far as it goes; here, as with the system's own bitmap reader, a
// file shorter than its headers announce is damaged.
bool BitmapIsComplete(const QByteArray& data) {
    constexpr qsizetype kFileHeaderSize = 14;
    constexpr quint32 kCoreHeaderSize = 12;
    constexpr quint32 kInfoHeaderSize = 40;
    if (data.size() < kFileHeaderSize + qsizetype(kCoreHeaderSize) || !data.startsWith("BM")) {
        return false;
    }
    const qint64 pixelOffset = UInt32At(data, 10);
    const quint32 headerSize = UInt32At(data, 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    if (headerSize == kCoreHeaderSize) {
        width = UInt16At(data, 18);
        height = UInt16At(data, 20);
        bitsPerPixel = UInt16At(data, 24);
    } else if (headerSize >= kInfoHeaderSize &&
               data.size() >= kFileHeaderSize + qsizetype(kInfoHeaderSize)) {
        width = std::abs(qint64(Int32At(data, 18)));
        height = std::abs(qint64(Int32At(data, 22)));  // negative for top-down rows
        bitsPerPixel = UInt16At(data, 28);
        compression = UInt32At(data, 30);
        imageSize = UInt32At(data, 34);
    } else {
        return true;  // a header Qt judges on its own
    }
    constexpr quint32 kUncompressed = 0;
    constexpr quint32 kBitFields = 3;
    constexpr quint32 kAlphaBitFields = 6;
    const qint64 available = data.size() - pixelOffset;
    if (available < 0) {
        return false;
    }
    if (compression != kUncompressed && compression != kBitFields &&
        compression != kAlphaBitFields) {
        return imageSize <= available;  // compressed rows: the header gives their size
    }
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;  // rows are padded to 4 bytes
    return rowBytes == 0 || height <= available / rowBytes;
}

QPixmap LoadBmp(const QString& path) {
    QByteArray data = ReadWholeFile(path);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);  // the extension alone picks the reader
    const QImage image = reader.read();
    if (image.isNull() || !BitmapIsComplete(data)) {
        ThrowUnreadable(path);
    }
    return QPixmap::fromImage(image);
}

QPixmap LoadIco(const QString& path) {
    QByteArray data = ReadWholeFile(path);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false);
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
    return QPixmap::fromImage(best);
}

QPixmap LoadEmf(const QString& path) {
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
    const std::unique_ptr<char, decltype(&std::free)> svgOwner(svgText, &std::free);
    if (!converted || svgText == nullptr) {
        ThrowUnreadable(path);
    }

    // The SVG is placed at the bounds' top left corner but declares a size one pixel short of
    // the inclusive bounds, so the whole bounds are given as its view.
    const QRectF viewBox =
        boundsWidth > 0 && boundsHeight > 0 ? QRectF(0, 0, boundsWidth, boundsHeight) : QRectF();
    return RenderSvg(QByteArray(svgText, qsizetype(svgLength)), viewBox, natural, path);
}

struct WmfApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

QPixmap LoadWmf(const QString& path) {
    QByteArray data = ReadWholeFile(path);

    // Only a placeable metafile says how large it is: its header gives the picture's box in
    // metafile units and the number of those units per inch. Files without it are refused.
    constexpr qsizetype kPlaceableHeaderSize = 22;
    constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
    if (data.size() < kPlaceableHeaderSize || UInt32At(data, 0) != kPlaceableKey) {
        ThrowUnreadable(path);
    }
    const double boxWidth = double(Int16At(data, 10)) - Int16At(data, 6);
    const double boxHeight = double(Int16At(data, 12)) - Int16At(data, 8);
    const double unitsPerInch = UInt16At(data, 14);
    if (unitsPerInch == 0) {
        ThrowUnreadable(path);
    }
    const QSize size = FitInPictureBox(
        QSizeF(boxWidth * kScreenDpi / unitsPerInch, boxHeight * kScreenDpi / unitsPerInch));
    if (size.isEmpty()) {
        ThrowUnreadable(path);
    }

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // Damaged files are reported by the result codes; the library stays silent.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* rawApi = nullptr;
    const wmf_error_t created = wmf_api_create(&rawApi, flags, &options);
    const std::unique_ptr<wmfAPI, WmfApiDeleter> api(rawApi);
    if (created != wmf_E_None || api == nullptr) {
        ThrowUnreadable(path);
    }
    wmfD_Rect bbox{};
    if (wmf_mem_open(api.get(), reinterpret_cast<unsigned char*>(data.data()), long(data.size())) !=
            wmf_E_None ||
        wmf_scan(api.get(), 0, &bbox) != wmf_E_None) {
        ThrowUnreadable(path);
    }
    // The player's coordinates are points with the box's top left corner at the origin; the
    // whole box is drawn, not only the extent of the drawing that the scan found.
    constexpr double kPointsPerInch = 72.0;
    bbox.TL = {0, 0};
    bbox.BR = {float(boxWidth * kPointsPerInch / unitsPerInch),
               float(boxHeight * kPointsPerInch / unitsPerInch)};

    // The raster device draws true colours, and writes a PNG to a C stream at the end of the
    // play; a stream in memory keeps it off the disk.
    char* png = nullptr;
    size_t pngSize = 0;
    FILE* stream = open_memstream(&png, &pngSize);
    if (stream == nullptr) {
        ThrowUnreadable(path);
    }
    wmf_gd_t* device = WMF_GD_GetData(api.get());
    device->type = wmf_gd_png;
    device->bbox = bbox;
    device->width = unsigned(size.width());
    device->height = unsigned(size.height());
    device->file = stream;
    device->flags |= WMF_GD_OUTPUT_FILE;
    const wmf_error_t played = wmf_play(api.get(), 0, &bbox);
    device->file = nullptr;
    device->flags &= ~WMF_GD_OUTPUT_FILE;
    std::fclose(stream);
    const std::unique_ptr<char, decltype(&std::free)> pngOwner(png, &std::free);

    const QImage image =
        played == wmf_E_None
            ? QImage::fromData(QByteArray::fromRawData(png, qsizetype(pngSize)), "PNG")
            : QImage();
    if (image.isNull()) {
        ThrowUnreadable(path);
    }
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap BuiltInPicture() {
    static const bool registered = [] {
        RegisterResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QPixmap(QStringLiteral(":/icons/quaddle.xpm"));
}

QPixmap LoadPicture(const QString& path) {
    const QString extension = QFileInfo(path).suffix();
    const QString kind = extension.toLower();
    if (kind == QLatin1String("bmp")) {
        return LoadBmp(path);
    }
    if (kind == QLatin1String("ico")) {
        return LoadIco(path);
    }
    if (kind == QLatin1String("emf")) {
        return LoadEmf(path);
    }
    if (kind == QLatin1String("wmf")) {
        return LoadWmf(path);
    }
    throw Error("Unknown picture file extension (." + extension.toStdString() + ")");
}

}  // namespace quaddle
