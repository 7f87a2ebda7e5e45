/*
 * Extends the LoadPicture checks to the formats read through Qt's image readers, to SVG drawings,
 * and to the filter list offered by the open dialog. One suite checks size and centre colour for
 * each format. Another writes pictures with four grey quarters around the centre and checks that
 * only the centred part that fits the box comes back, with each corner in place. A bitmap suite
 * compares that cut, for 1-, 8-, 24- and 32-bit rows stored either way up, with Qt's own reading
 * of the whole file. Damaged and mismatched files must give the unreadable message, and the
 * filters must name exactly the extensions the loader accepts.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "Pictures.h"
#include "fixtures/PictureFixtures.h"

namespace quaddle {
namespace {

using fixtures::Encoded;

const QColor kColour(0x80, 0x20, 0xA0);

// Returns the message of the thrown PictureError, or "no error" when the load succeeds.
std::string ErrorOf(const QString& path) {
    try {
        LoadPicture(path);
    } catch (const PictureError& error) {
        return error.what();
    }
    return "no error";
}

// The message every unreadable or missing file must produce, built from the full path.
std::string UnreadableMessage(const QString& path) {
    return "Unable to read the picture " + path.toStdString();
}

// The largest difference of one colour channel: JPEG gives colours back only nearly.
int Distance(const QColor& a, const QColor& b) {
    // Alpha is compared too, so a transparent result differs from the opaque colour; for example
    // (0x80,0x20,0xA0) against (0x84,0x1E,0xA0) gives 4.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

class PictureFiles {
public:
    // Returns the path even when the write fails; the failure is reported by the non-fatal check,
    // and the directory is removed with the object.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(fixtures::WriteFile(path, bytes)) << path.toStdString();
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// ---- Each format Qt reads, and SVG drawings ----

using MakeFile = std::function<QByteArray(QSize, const QColor&)>;

struct FormatCase {
    const char* fileName;
    MakeFile make;
    QSize size;
    QSize shown;
    // The largest Distance accepted at the centre; lossless formats must match exactly.
    int tolerance;  // JPEG is lossy
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.fileName;
}

class ReaderFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(ReaderFormatTest, ShowsTheFileAtItsSize) {
    const FormatCase& c = GetParam();
    PictureFiles files;
    const QImage image =
        LoadPicture(files.Write(QString::fromUtf8(c.fileName), c.make(c.size, kColour))).toImage();
    ASSERT_EQ(image.size(), c.shown);
    EXPECT_LE(Distance(image.pixelColor(image.width() / 2, image.height() / 2), kColour),
              c.tolerance);
}

// The SVG scaling matches the metafiles: 96×48 is halved to 48×24, and 30×120 is scaled by 48/120
// to 12×48. Extensions are accepted in any case.
INSTANTIATE_TEST_SUITE_P(
    EachFormat, ReaderFormatTest,
    testing::Values(FormatCase{"small.png", fixtures::Png, {20, 10}, {20, 10}, 0},
                    FormatCase{"SMALL.PNG", fixtures::Png, {20, 10}, {20, 10}, 0},
                    FormatCase{"photo.jpg", fixtures::Jpeg, {20, 10}, {20, 10}, 8},
                    FormatCase{"photo.Jpeg", fixtures::Jpeg, {20, 10}, {20, 10}, 8},
                    FormatCase{"small.gif", fixtures::Gif, {20, 10}, {20, 10}, 0},
                    FormatCase{"SMALL.GIF", fixtures::Gif, {20, 10}, {20, 10}, 0},
                    FormatCase{"small.xpm", fixtures::Xpm, {20, 10}, {20, 10}, 0},
                    FormatCase{"Small.Xpm", fixtures::Xpm, {20, 10}, {20, 10}, 0},
                    FormatCase{"small.svg", fixtures::Svg, {20, 10}, {20, 10}, 0},
                    FormatCase{"SMALL.SVG", fixtures::Svg, {20, 10}, {20, 10}, 0},
                    // Drawings larger than the box are scaled down to fit, keeping proportions.
                    FormatCase{"wide.svg", fixtures::Svg, {96, 48}, {48, 24}, 0},
                    FormatCase{"tall.svg", fixtures::Svg, {30, 120}, {12, 48}, 0}));

// ---- Only the part the box shows ----

// A picture whose centred part of the given size has four quarters of four greys, on black. Greys
// over whole blocks of 16 pixels come back from JPEG nearly unchanged.
const QColor kTopLeft(0xFF, 0xFF, 0xFF);
const QColor kTopRight(0xC0, 0xC0, 0xC0);
const QColor kBottomLeft(0x80, 0x80, 0x80);
const QColor kBottomRight(0x40, 0x40, 0x40);

// With a size of 101×75 and a part of 48×48, left is 26, top is 13 and each quarter is 24×24. The
// right and lower quarters take the remainder, so a 30×21 part has upper quarters 10 rows high and
// lower ones 11 rows high.
QImage Target(QSize size, QSize part) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Integer division rounds down, so an odd margin leaves the extra column and row on the right
    // and bottom.
    const int left = (size.width() - part.width()) / 2;
    const int top = (size.height() - part.height()) / 2;
    const int halfWidth = part.width() / 2;
    const int halfHeight = part.height() / 2;
    QPainter painter(&image);
    painter.fillRect(left, top, halfWidth, halfHeight, kTopLeft);
    painter.fillRect(left + halfWidth, top, part.width() - halfWidth, halfHeight, kTopRight);
    painter.fillRect(left, top + halfHeight, halfWidth, part.height() - halfHeight, kBottomLeft);
    painter.fillRect(left + halfWidth, top + halfHeight, part.width() - halfWidth,
                     part.height() - halfHeight, kBottomRight);
    return image;
}

using Encode = std::function<QByteArray(const QImage&)>;

Encode WrittenByQt(const char* format) {
    // Keeps only the pointer to the format name; the string literals passed in outlive every call.
    return [format](const QImage& image) { return Encoded(image, format); };
}

QByteArray TopDownBmp(const QImage& image) {
    // Writes a 24-bit bitmap with rows stored top down through the fixture writer, not through
    // Qt's.
    return fixtures::BmpOf(image, 24, true);
}

struct VisibleCase {
    const char* fileName;
    Encode encode;
    QSize size;
    // The box passed to LoadPicture; shown is both the expected result size and the part Target
    // fills, so the result's corners must be exactly the four quarters.
    QSize box;
    QSize shown;
    int tolerance;
};

void PrintTo(const VisibleCase& c, std::ostream* os) {
    *os << c.fileName;
}

class VisiblePartTest : public testing::TestWithParam<VisibleCase> {};

TEST_P(VisiblePartTest, IsTheCentredPartInTheBox) {
    const VisibleCase& c = GetParam();
    PictureFiles files;
    const QString path =
        files.Write(QString::fromUtf8(c.fileName), c.encode(Target(c.size, c.shown)));
    const QImage image = LoadPicture(path, c.box).toImage();
    ASSERT_EQ(image.size(), c.shown);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    EXPECT_LE(Distance(image.pixelColor(0, 0), kTopLeft), c.tolerance);
    EXPECT_LE(Distance(image.pixelColor(right, 0), kTopRight), c.tolerance);
    EXPECT_LE(Distance(image.pixelColor(0, bottom), kBottomLeft), c.tolerance);
    EXPECT_LE(Distance(image.pixelColor(right, bottom), kBottomRight), c.tolerance);
}

const QSize kBox(kPictureBoxSize, kPictureBoxSize);

// The 301×40 bitmap is cut to 48 columns but keeps all 40 rows, which fit the box. other-box shows
// that the box argument, 30×21, sets the cut. JPEG is allowed a difference of 6 per channel.
INSTANTIATE_TEST_SUITE_P(
    EachRasterKind, VisiblePartTest,
    testing::Values(VisibleCase{"even.bmp", WrittenByQt("bmp"), {208, 144}, kBox, kBox, 0},
                    // An odd margin leaves the extra column and row right of and below the box.
                    VisibleCase{"odd.bmp", WrittenByQt("bmp"), {101, 75}, kBox, kBox, 0},
                    VisibleCase{"top-down.bmp", TopDownBmp, {101, 75}, kBox, kBox, 0},
                    VisibleCase{"wide.bmp", WrittenByQt("bmp"), {301, 40}, kBox, {48, 40}, 0},
                    VisibleCase{
                        "other-box.bmp", WrittenByQt("bmp"), {101, 75}, {30, 21}, {30, 21}, 0},
                    VisibleCase{"odd.png", WrittenByQt("png"), {101, 75}, kBox, kBox, 0},
                    VisibleCase{"even.jpg", WrittenByQt("jpeg"), {208, 144}, kBox, kBox, 6},
                    VisibleCase{"odd.gif", fixtures::GifOf, {101, 75}, kBox, kBox, 0},
                    VisibleCase{"odd.xpm", WrittenByQt("xpm"), {101, 75}, kBox, kBox, 0},
                    VisibleCase{"odd.ico", WrittenByQt("ico"), {101, 75}, kBox, kBox, 0}));

// Of a tall bitmap only the rows the box shows are read: in every row layout the result is what
// Qt's reader gives for the whole file, cut.
struct LayoutCase {
    int bits;
    bool topDown;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.bits << (c.topDown ? " bits, top down" : " bits, bottom up");
}

class BitmapLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(BitmapLayoutTest, ShownRowsMatchTheWholeBitmapCut) {
    const LayoutCase& c = GetParam();
    QImage pattern(101, 75, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        for (int x = 0; x < pattern.width(); ++x) {
            // Each channel follows x, y or x+y with its own step, so neighbouring pixels differ
            // and a shift by one row or column shows.
            pattern.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) * 3 % 256));
        }
    }
    PictureFiles files;
    const QString path =
        files.Write(QStringLiteral("layout.bmp"), fixtures::BmpOf(pattern, c.bits, c.topDown));
    // The expected pixels come from Qt's reading of the same file, so colour loss in the 1- and
    // 8-bit encodings affects both sides alike.
    QImageReader reader(path, "bmp");
    const QImage whole = reader.read();
    ASSERT_FALSE(whole.isNull());
    // For 101×75 and a 48 box the cut starts at column 26 and row 13.
    const QImage expected = whole.copy((101 - 48) / 2, (75 - 48) / 2, 48, 48);
    // Both sides are converted to RGB32 so that pixel values are compared, whatever format each
    // was decoded into.
    EXPECT_EQ(LoadPicture(path).toImage().convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(EachLayout, BitmapLayoutTest,
                         testing::Values(LayoutCase{1, false}, LayoutCase{1, true},
                                         LayoutCase{8, false}, LayoutCase{8, true},
                                         LayoutCase{24, false}, LayoutCase{24, true},
                                         LayoutCase{32, false}, LayoutCase{32, true}));

// ---- Damaged files ----

// Different colours in every pixel, so that compressed formats stay large.
QImage Noise(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A fixed seed, so every run writes the same bytes.
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The unsigned arithmetic wraps modulo 2^32; the top 24 bits of the state become the
            // RGB value, and alpha is set opaque.
            state = state * 1103515245 + 12345;
            image.setPixel(x, y, QRgb(state >> 8) | 0xFF000000);
        }
    }
    return image;
}

enum class Damage { Cut, Empty, Intact };

struct DamageCase {
    const char* fileName;
    std::function<QByteArray()> contents;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.fileName;
}

class DamagedFormatTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFormatTest, ThrowsNamingTheFile) {
    const DamageCase& c = GetParam();
    QByteArray bytes = c.contents();
    switch (c.damage) {
        case Damage::Cut:
            // Keeps the first three quarters of the bytes.
            bytes.truncate(bytes.size() * 3 / 4);
            break;
        case Damage::Empty:
            bytes.clear();
            break;
        case Damage::Intact:
            break;
    }
    PictureFiles files;
    const QString path = files.Write(QString::fromUtf8(c.fileName), bytes);
    EXPECT_EQ(ErrorOf(path), UnreadableMessage(path));
}

QByteArray NoisePng() {
    return Encoded(Noise({64, 64}), "png");
}
QByteArray NoiseJpeg() {
    return Encoded(Noise({64, 64}), "jpeg");
}
QByteArray NoiseGif() {
    // The noise is reduced to an 8-bit palette before being written as GIF.
    return fixtures::GifOf(Noise({64, 64}).convertToFormat(QImage::Format_Indexed8));
}
QByteArray NoiseXpm() {
    // XPM is also written from the 8-bit palette version of the noise.
    return Encoded(Noise({64, 64}).convertToFormat(QImage::Format_Indexed8), "xpm");
}
QByteArray SmallSvg() {
    return fixtures::Svg({20, 10}, kColour);
}
QByteArray LargeBmp() {
    // 120×200 is larger than the 48 box in both directions.
    return Encoded(Noise({120, 200}), "bmp");
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, DamagedFormatTest,
    testing::Values(DamageCase{"cut.png", NoisePng, Damage::Cut},
                    DamageCase{"cut.jpg", NoiseJpeg, Damage::Cut},
                    DamageCase{"cut.gif", NoiseGif, Damage::Cut},
                    DamageCase{"cut.xpm", NoiseXpm, Damage::Cut},
                    DamageCase{"cut.svg", SmallSvg, Damage::Cut},
                    DamageCase{"empty.png", NoisePng, Damage::Empty},
                    DamageCase{"empty.jpeg", NoiseJpeg, Damage::Empty},
                    DamageCase{"empty.gif", NoiseGif, Damage::Empty},
                    DamageCase{"empty.xpm", NoiseXpm, Damage::Empty},
                    DamageCase{"empty.svg", SmallSvg, Damage::Empty},
                    // Rows missing outside the box still make a bitmap damaged.
                    DamageCase{"cut-tall.bmp", LargeBmp, Damage::Cut},
                    // Each reader is chosen by the extension alone, not by the contents.
                    DamageCase{"jpeg-inside.png", NoiseJpeg, Damage::Intact},
                    DamageCase{"png-inside.jpg", NoisePng, Damage::Intact},
                    DamageCase{"png-inside.gif", NoisePng, Damage::Intact},
                    DamageCase{"gif-inside.xpm", NoiseGif, Damage::Intact},
                    DamageCase{"png-inside.svg", NoisePng, Damage::Intact}));

// ---- The open dialog's filters ----

TEST(PictureFileFilters, AllSupportedFirstThenEachKind) {
    // The order matters: All Supported comes first, then one entry per kind in the same order as
    // its list.
    EXPECT_EQ(
        PictureFileFilters(),
        QStringList({
            QStringLiteral("All Supported (*.bmp *.ico *.emf *.wmf *.png *.jpg *.jpeg *.gif *.svg "
                           "*.xpm)"),
            QStringLiteral("Bitmaps (*.bmp)"),
            QStringLiteral("Icons (*.ico)"),
            QStringLiteral("Enhanced Metafiles (*.emf)"),
            QStringLiteral("Metafiles (*.wmf)"),
            QStringLiteral("PNG Images (*.png)"),
            QStringLiteral("JPEG Images (*.jpg *.jpeg)"),
            QStringLiteral("GIF Images (*.gif)"),
            QStringLiteral("SVG Drawings (*.svg)"),
            QStringLiteral("X Pixmaps (*.xpm)"),
        }));
}

// Collects, in order, each word that follows "*."; for example "JPEG Images (*.jpg *.jpeg)" gives
// jpg and jpeg.
QStringList ExtensionsIn(const QString& filter) {
    QStringList extensions;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter)) {
        extensions.append(match.captured(1));
    }
    return extensions;
}

TEST(PictureFileFilters, NameExactlyTheExtensionsTheLoaderReads) {
    const QStringList filters = PictureFileFilters();
    ASSERT_FALSE(filters.isEmpty());
    QStringList eachKind;
    // Starts at 1 to skip All Supported, whose extensions must equal those of all the other
    // entries joined in order.
    for (qsizetype i = 1; i < filters.size(); ++i) {
        eachKind.append(ExtensionsIn(filters[i]));
    }
    EXPECT_EQ(ExtensionsIn(filters[0]), eachKind);

    // An empty file reaches its reader, which refuses it; an extension without a reader is
    // refused before.
    PictureFiles files;
    for (const QString& extension : eachKind) {
        for (const QString& name : QStringList{QStringLiteral("empty.") + extension,
                                               QStringLiteral("EMPTY.") + extension.toUpper()}) {
            // The file is empty, so reaching a reader always ends in the unreadable message; a
            // name refused by its extension would give the other message.
            const QString path = files.Write(name, {});
            EXPECT_EQ(ErrorOf(path), UnreadableMessage(path)) << name.toStdString();
        }
    }
    // Whatever else Qt could read is refused, as the dialog does not offer it.
    const QSet<QString> offered(eachKind.cbegin(), eachKind.cend());
    // Each format name Qt reports that the filters do not offer must be refused by its extension,
    // even though Qt has a reader for it.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format);
        if (!offered.contains(extension)) {
            const QString path = files.Write(QStringLiteral("empty.") + extension, {});
            EXPECT_EQ(ErrorOf(path),
                      "Unknown picture file extension (." + format.toStdString() + ")");
        }
    }
}

}  // namespace
}  // namespace quaddle
