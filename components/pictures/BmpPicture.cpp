// Bitmaps through Qt's reader. Of a bitmap taller than the box only the rows the box shows are
// read and decoded, so that a large bitmap is never held whole.

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstdlib>

#include "Decoders.h"

namespace quaddle::pictures {
namespace {

constexpr qsizetype kFileHeaderSize = 14;
constexpr quint32 kCoreHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 40;
constexpr quint32 kV4HeaderSize = 108;
constexpr qsizetype kHeadersRead = kFileHeaderSize + kInfoHeaderSize;
constexpr quint32 kUncompressed = 0;
constexpr quint32 kBitFields = 3;
constexpr quint32 kAlphaBitFields = 6;

// What a bitmap's headers say about its rows.
struct BitmapHeaders {
    bool isBitmap = false;  // the signature, and room for the smallest headers
    bool known = false;     // a header read here; others Qt judges alone
    qint64 fileSize = 0;
    qint64 pixelOffset = 0;
    quint32 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0;  // the number of rows, whatever their order
    bool topDown = false;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    quint32 coloursUsed = 0;

    bool Uncompressed() const {
        return compression == kUncompressed || compression == kBitFields ||
               compression == kAlphaBitFields;
    }
    qint64 RowBytes() const { return (width * bitsPerPixel + 31) / 32 * 4; }  // padded to 4
};

BitmapHeaders ReadHeaders(QFile& file) {
    BitmapHeaders headers;
    headers.fileSize = file.size();
    const QByteArray data = file.read(kHeadersRead);
    if (data.size() < kFileHeaderSize + qsizetype(kCoreHeaderSize) || !data.startsWith("BM")) {
        return headers;
    }
    headers.isBitmap = true;
    headers.pixelOffset = UInt32At(data, 10);
    headers.headerSize = UInt32At(data, 14);
    if (headers.headerSize == kCoreHeaderSize) {
        headers.width = UInt16At(data, 18);
        headers.height = UInt16At(data, 20);
        headers.bitsPerPixel = UInt16At(data, 24);
    } else if (headers.headerSize >= kInfoHeaderSize && data.size() >= kHeadersRead) {
        const qint64 height = Int32At(data, 22);  // negative for top-down rows
        headers.width = std::abs(qint64(Int32At(data, 18)));
        headers.height = std::abs(height);
        headers.topDown = height < 0;
        headers.bitsPerPixel = UInt16At(data, 28);
        headers.compression = UInt32At(data, 30);
        headers.imageSize = UInt32At(data, 34);
        headers.coloursUsed = UInt32At(data, 46);
    } else {
        return headers;
    }
    headers.known = true;
    return headers;
}

// Qt shows a cut-off bitmap as far as it goes; here, as with the system's own bitmap reader, a
// file shorter than its headers announce is damaged.
bool IsComplete(const BitmapHeaders& headers) {
    if (!headers.isBitmap) {
        return false;
    }
    if (!headers.known) {
        return true;
    }
    const qint64 available = headers.fileSize - headers.pixelOffset;
    if (available < 0) {
        return false;
    }
    if (!headers.Uncompressed()) {
        return headers.imageSize <= available;  // compressed rows: the header gives their size
    }
    const qint64 rowBytes = headers.RowBytes();
    return rowBytes == 0 || headers.height <= available / rowBytes;
}

// Whether the rows can be read apart from each other, where Qt's reader would look for them:
// uncompressed rows of a depth it reads, that begin after the headers, masks and palette.
bool RowsStandAlone(const BitmapHeaders& headers) {
    if (!headers.known || headers.headerSize < kInfoHeaderSize || headers.width <= 0) {
        return false;
    }
    if (headers.compression != kUncompressed && headers.compression != kBitFields) {
        return false;
    }
    const qint64 bits = headers.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    qint64 rowsMayStart = kFileHeaderSize + headers.headerSize;
    if (headers.compression == kBitFields && headers.headerSize < kV4HeaderSize) {
        rowsMayStart += 3 * 4;  // the red, green and blue masks
    }
    if (bits <= 8) {
        rowsMayStart += 4 * (headers.coloursUsed != 0 ? qint64(headers.coloursUsed) : 1 << bits);
    }
    return headers.pixelOffset >= rowsMayStart;
}

QImage Decode(QIODevice* device, const QString& path) {
    QImageReader reader(device, "bmp");
    reader.setAutoDetectImageFormat(false);  // the extension alone picks the reader
    const QImage image = reader.read();
    if (image.isNull()) {
        ThrowUnreadable(path);
    }
    return image;
}

// Gives Qt's reader a bitmap of the same headers and palette that holds only the rows the box
// shows.
QImage ReadShownRows(QFile& file, const BitmapHeaders& headers, QSize box, const QString& path) {
    const qint64 rows = box.height();
    const qint64 rowBytes = headers.RowBytes();
    const qint64 firstShown = (headers.height - rows) / 2;  // counted from the top
    const qint64 firstStored = headers.topDown ? firstShown : headers.height - firstShown - rows;
    if (!file.seek(0)) {
        ThrowUnreadable(path);
    }
    QByteArray band = file.read(headers.pixelOffset);
    if (!file.seek(headers.pixelOffset + firstStored * rowBytes)) {
        ThrowUnreadable(path);
    }
    band.append(file.read(rows * rowBytes));
    if (band.size() != headers.pixelOffset + rows * rowBytes) {
        ThrowUnreadable(path);
    }
    qToLittleEndian(quint32(band.size()), band.data() + 2);
    qToLittleEndian(qint32(headers.topDown ? -rows : rows), band.data() + 22);
    qToLittleEndian(quint32(rows * rowBytes), band.data() + 34);
    QBuffer buffer(&band);
    buffer.open(QIODevice::ReadOnly);
    const QImage image = Decode(&buffer, path);
    return image.copy(VisibleRect(image.size(), box));
}

}  // namespace

QImage ReadBitmap(const QString& path, QSize box) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ThrowUnreadable(path);
    }
    const BitmapHeaders headers = ReadHeaders(file);
    if (!IsComplete(headers)) {
        ThrowUnreadable(path);
    }
    if (headers.height > box.height() && RowsStandAlone(headers)) {
        return ReadShownRows(file, headers, box, path);
    }
    if (!file.seek(0)) {
        ThrowUnreadable(path);
    }
    return CutToBox(Decode(&file, path), box);
}

}  // namespace quaddle::pictures
