// PNG, JPEG, GIF and XPM through Qt's own readers. The reader is told which part the box shows:
// the JPEG reader then decodes only that part; the others decode the picture and cut it.

#include <QByteArrayView>
#include <QFile>
#include <QImageReader>

#include "Decoders.h"

namespace quaddle::pictures {
namespace {

// Qt's JPEG reader fills the missing part of a cut-off file with grey. As with the bitmaps, a
// file without its end is damaged: past the segments that lead to the first scan, the end of
// image marker must follow.
bool JpegIsComplete(QFile& file) {
    constexpr uchar kMarker = 0xFF;
    constexpr uchar kStartOfScan = 0xDA;
    constexpr uchar kEndOfImage = 0xD9;
    constexpr uchar kFirstRestart = 0xD0;
    constexpr uchar kLastRestart = 0xD7;
    constexpr uchar kTemporary = 0x01;
    char start[2];
    if (file.read(start, 2) != 2 || uchar(start[0]) != kMarker || uchar(start[1]) != 0xD8) {
        return true;  // not a JPEG file: Qt's reader refuses it
    }
    for (;;) {
        char byte = 0;
        if (!file.getChar(&byte)) {
            return false;
        }
        if (uchar(byte) != kMarker) {
            continue;
        }
        do {  // any number of fill bytes may come before a marker
            if (!file.getChar(&byte)) {
                return false;
            }
        } while (uchar(byte) == kMarker);
        const uchar marker = uchar(byte);
        if (marker == kEndOfImage) {
            return true;
        }
        if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart)) {
            continue;  // markers without a segment
        }
        uchar length[2];
        if (file.read(reinterpret_cast<char*>(length), 2) != 2) {
            return false;
        }
        const qint64 skip = (qint64(length[0]) << 8 | length[1]) - 2;
        if (skip < 0 || !file.seek(file.pos() + skip) || file.atEnd()) {
            return false;
        }
        if (marker == kStartOfScan) {
            break;
        }
    }
    // Inside the scans a marker byte is always followed by a zero or a restart marker, so the
    // end of image marker is found where it is.
    constexpr qint64 kChunk = 64 * 1024;
    const char endOfImage[] = {char(kMarker), char(kEndOfImage)};
    char previous = 0;
    for (QByteArray chunk = file.read(kChunk); !chunk.isEmpty(); chunk = file.read(kChunk)) {
        if ((uchar(previous) == kMarker && uchar(chunk[0]) == kEndOfImage) ||
            QByteArrayView(chunk).indexOf(QByteArrayView(endOfImage, 2)) >= 0) {
            return true;
        }
        previous = chunk.back();
    }
    return false;
}

// A GIF file holds its images one after the other, each as blocks of at most 255 bytes; Qt's
// reader shows a cut-off image as far as it goes. The window shows the first image, so that one
// must be whole.
bool Skip(QFile& file, qint64 bytes) {
    return file.size() - file.pos() >= bytes && file.seek(file.pos() + bytes);
}

bool SkipColourTable(QFile& file, char flags) {
    constexpr uchar kHasTable = 0x80;
    return (uchar(flags) & kHasTable) == 0 || Skip(file, 3 * (qint64(2) << (flags & 0x07)));
}

bool SkipBlocks(QFile& file) {
    for (char size = 0; file.getChar(&size);) {
        if (size == 0) {
            return true;  // the empty block that ends them
        }
        if (!Skip(file, uchar(size))) {
            return false;
        }
    }
    return false;
}

bool GifIsComplete(QFile& file) {
    constexpr qsizetype kScreenSize = 13;  // signature, screen size, flags, background, aspect
    constexpr char kExtension = 0x21;
    constexpr char kImage = 0x2C;
    constexpr qsizetype kImageHeaderSize = 9;  // position, size, flags
    const QByteArray screen = file.read(kScreenSize);
    if (screen.size() < kScreenSize || !screen.startsWith("GIF")) {
        return true;  // not a GIF file: Qt's reader refuses it
    }
    if (!SkipColourTable(file, screen[10])) {
        return false;
    }
    for (char kind = 0; file.getChar(&kind);) {
        if (kind == kExtension) {
            if (!Skip(file, 1) || !SkipBlocks(file)) {
                return false;
            }
        } else if (kind == kImage) {
            const QByteArray header = file.read(kImageHeaderSize);
            return header.size() == kImageHeaderSize && SkipColourTable(file, header[8]) &&
                   Skip(file, 1) && SkipBlocks(file);  // after the first code size
        } else {
            return true;  // no image before the end: Qt's reader refuses it
        }
    }
    return false;
}

using CompletenessCheck = bool (*)(QFile& file);

// Reads with Qt's reader of the given name, after the check, if any, that the file is whole.
QImage ReadWithQt(const QString& path, const char* format, CompletenessCheck isComplete,
                  QSize box) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        (isComplete != nullptr && (!isComplete(file) || !file.seek(0)))) {
        ThrowUnreadable(path);
    }
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);  // the extension alone picks the reader
    const QSize size = reader.size();
    if (size.isValid()) {
        reader.setClipRect(VisibleRect(size, box));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        ThrowUnreadable(path);
    }
    return CutToBox(image, box);
}

}  // namespace

QImage ReadPng(const QString& path, QSize box) {
    return ReadWithQt(path, "png", nullptr, box);
}

QImage ReadJpeg(const QString& path, QSize box) {
    return ReadWithQt(path, "jpeg", &JpegIsComplete, box);
}

QImage ReadGif(const QString& path, QSize box) {
    return ReadWithQt(path, "gif", &GifIsComplete, box);
}

QImage ReadXpm(const QString& path, QSize box) {
    return ReadWithQt(path, "xpm", nullptr, box);
}

}  // namespace quaddle::pictures
