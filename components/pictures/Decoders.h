#pragma once

// The readers behind LoadPicture, one file each, and what they share. Each gives only what the
// box shows of its picture and throws PictureError naming the file when it cannot read it.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <cstdlib>
#include <memory>
#include <type_traits>

class QSvgRenderer;

namespace quaddle::pictures {

QImage ReadBitmap(const QString& path, QSize box);            // BmpPicture.cpp
QImage ReadIcon(const QString& path, QSize box);              // IconPicture.cpp
QImage ReadEnhancedMetafile(const QString& path, QSize box);  // EmfPicture.cpp
QImage ReadMetafile(const QString& path, QSize box);          // WmfPicture.cpp
QImage ReadSvg(const QString& path, QSize box);               // SvgPicture.cpp
// Qt's own readers, in QtReaderPicture.cpp:
QImage ReadPng(const QString& path, QSize box);
QImage ReadJpeg(const QString& path, QSize box);
QImage ReadGif(const QString& path, QSize box);
QImage ReadXpm(const QString& path, QSize box);

// Draws a loaded SVG renderer at the natural size, scaled down to fit the box, on transparency.
QImage RenderSvg(QSvgRenderer& renderer, QSizeF natural, QSize box, const QString& path);

[[noreturn]] void ThrowUnreadable(const QString& path);
QByteArray ReadWholeFile(const QString& path);

// The part of a picture of the given size that the box shows with the picture centred in it.
QRect VisibleRect(QSize picture, QSize box);
// The visible part of a picture: itself when it fits in the box.
QImage CutToBox(const QImage& image, QSize box);
// A drawing's natural size, scaled down to fit the box if it is larger, keeping its aspect
// ratio; empty for an empty size.
QSize FitInBox(QSizeF natural, QSize box);

// Memory that a C library allocated with malloc and hands over.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using CBuffer = std::unique_ptr<T, FreeDeleter>;

// A little-endian number inside a file's bytes, or 0 past their end.
template <typename T>
T NumberAt(const QByteArray& data, qsizetype offset) {
    if (offset < 0 || offset > data.size() - qsizetype(sizeof(T))) {
        return 0;
    }
    // Put together byte by byte: GCC's bounds warnings in sanitizer builds take a pointer into
    // the array for one into Qt's shared empty array.
    std::make_unsigned_t<T> value = 0;
    for (qsizetype i = qsizetype(sizeof(T)) - 1; i >= 0; --i) {
        value = static_cast<std::make_unsigned_t<T>>(
            (value << 8) | static_cast<unsigned char>(data.at(offset + i)));
    }
    return static_cast<T>(value);
}
inline qint16 Int16At(const QByteArray& data, qsizetype offset) {
    return NumberAt<qint16>(data, offset);
}
inline quint16 UInt16At(const QByteArray& data, qsizetype offset) {
    return NumberAt<quint16>(data, offset);
}
inline qint32 Int32At(const QByteArray& data, qsizetype offset) {
    return NumberAt<qint32>(data, offset);
}
inline quint32 UInt32At(const QByteArray& data, qsizetype offset) {
    return NumberAt<quint32>(data, offset);
}

}  // namespace quaddle::pictures
