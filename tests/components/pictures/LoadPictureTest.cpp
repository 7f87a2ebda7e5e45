/*
 * Checks that LoadPicture turns bitmap, icon and metafile files into pixmaps of the expected size
 * and centre colour, and reports failures by throwing PictureError. Each test writes fixture bytes
 * into a temporary directory through PictureFiles and then loads that file, so no test needs files
 * of its own. Parameterised suites cover each kind with lower- and upper-case extensions, the box
 * that limits the shown size, and damaged or mismatched copies of each kind.
 */
#include "Pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "fixtures/PictureFixtures.h"

namespace quaddle {
namespace {

using fixtures::Bmp;
using fixtures::Emf;
using fixtures::Ico;
using fixtures::Wmf;

// Returns the PictureError message, or "no error" when the load succeeds, so a test can compare
// the outcome for any path as one string.
std::string ErrorOf(const QString& path) {
    try {
        LoadPicture(path);
    } catch (const PictureError& error) {
        return error.what();
    }
    return "no error";
}

QColor CentreOf(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each instance owns its own temporary directory, which is removed with the object, so the files
// live only as long as the test's PictureFiles.
class PictureFiles {
public:
    // Returns the path even when the write fails; the non-fatal check reports that failure and
    // names the path.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(fixtures::WriteFile(path, bytes)) << path.toStdString();
        return path;
    }

private:
    QTemporaryDir m_dir;
};

enum class Kind { Bmp, Ico, Emf, Wmf };

// The three channels differ, so a loader that swapped or dropped a channel would not match this
// colour.
const QColor kColour(0x80, 0x20, 0xA0);

QByteArray Picture(Kind kind, QSize size) {
    switch (kind) {
        case Kind::Bmp:
            return Bmp(size, kColour);
        case Kind::Ico:
            return Ico(size, kColour);
        case Kind::Emf:
            return Emf(size, kColour);
        case Kind::Wmf:
            return Wmf(size, kColour);
    }
    // Reached only for a value outside the enum, and then the file is empty.
    return {};
}

struct LoadCase {
    const char* fileName;
    Kind kind;
    QSize size;
    // The size the loaded pixmap must have once the box has cut or scaled the picture.
    QSize shown;
};

// Names each parameterised case by its file name in the test output.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.fileName;
}

class LoadPictureTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadPictureTest, ShowsTheFileAtItsSize) {
    const LoadCase& c = GetParam();
    PictureFiles files;
    const QString path = files.Write(QString::fromUtf8(c.fileName), Picture(c.kind, c.size));
    const QPixmap picture = LoadPicture(path);
    EXPECT_EQ(picture.size(), c.shown);
    EXPECT_EQ(CentreOf(picture), kColour);
}

// Here the box is 48×48: a 64×60 bitmap is cut to 48×48, a 96×48 metafile is halved to 48×24, and
// a 30×120 one is scaled by 48/120 to 12×48.
INSTANTIATE_TEST_SUITE_P(
    EachKind, LoadPictureTest,
    testing::Values(LoadCase{"small.bmp", Kind::Bmp, {20, 10}, {20, 10}},
                    LoadCase{"SMALL.BMP", Kind::Bmp, {20, 10}, {20, 10}},
                    // Bitmaps keep their scale; only the part the box shows comes back.
                    LoadCase{"large.bmp", Kind::Bmp, {64, 60}, {48, 48}},
                    LoadCase{"icon.ico", Kind::Ico, {32, 32}, {32, 32}},
                    LoadCase{"icon.Ico", Kind::Ico, {32, 32}, {32, 32}},
                    LoadCase{"small.emf", Kind::Emf, {20, 10}, {20, 10}},
                    LoadCase{"SMALL.EMF", Kind::Emf, {20, 10}, {20, 10}},
                    // Metafiles larger than the box are scaled down to fit, keeping proportions.
                    LoadCase{"wide.emf", Kind::Emf, {96, 48}, {48, 24}},
                    LoadCase{"small.wmf", Kind::Wmf, {20, 10}, {20, 10}},
                    LoadCase{"SMALL.WMF", Kind::Wmf, {20, 10}, {20, 10}},
                    LoadCase{"tall.wmf", Kind::Wmf, {30, 120}, {12, 48}}));

TEST(LoadPicture, MetafileDrawingKeepsItsPlaceInThePicture) {
    // Only the left half is drawn: the picture keeps its full width, and the drawing is not
    // stretched over it.
    PictureFiles files;
    // The fixture draws only this rectangle of a 20×10 metafile, so (4,5) lies inside it and
    // (15,5) outside.
    const QRect leftHalf(0, 0, 10, 10);
    const QString paths[] = {
        files.Write(QStringLiteral("half.emf"), Emf({20, 10}, kColour, leftHalf)),
        files.Write(QStringLiteral("half.wmf"), Wmf({20, 10}, kColour, leftHalf)),
    };
    for (const QString& path : paths) {
        const QImage image = LoadPicture(path).toImage();
        ASSERT_EQ(image.size(), QSize(20, 10)) << path.toStdString();
        EXPECT_EQ(image.pixelColor(4, 5), kColour) << path.toStdString();
        EXPECT_NE(image.pixelColor(15, 5), kColour) << path.toStdString();
    }
}

TEST(LoadPicture, TakesTheIconImageNearestToTheStandardIconSize) {
    PictureFiles files;
    const QString path =
        files.Write(QStringLiteral("sizes.ico"),
                    Ico({{{16, 16}, Qt::red}, {{48, 48}, Qt::green}, {{32, 32}, Qt::blue}}));
    const QPixmap picture = LoadPicture(path);
    EXPECT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(CentreOf(picture), QColor(Qt::blue));
}

TEST(LoadPicture, RefusesOtherExtensionsWhateverTheContents) {
    PictureFiles files;
    // The same valid bitmap is written under every name, so only the extension can cause the
    // refusal.
    const QByteArray readable = Bmp({8, 8}, kColour);
    // The message quotes the text after the last dot with its case kept, and a name with no dot
    // gives "(.)".
    const struct {
        const char* fileName;
        const char* message;
    } cases[] = {
        {"picture.tif", "Unknown picture file extension (.tif)"},
        {"picture.WEBP", "Unknown picture file extension (.WEBP)"},
        {"picture.bmp.txt", "Unknown picture file extension (.txt)"},
        {"picture", "Unknown picture file extension (.)"},
    };
    for (const auto& c : cases) {
        const QString path = files.Write(QString::fromUtf8(c.fileName), readable);
        EXPECT_EQ(ErrorOf(path), c.message) << c.fileName;
    }
}

enum class Damage { Cut, Empty, Intact, NoPlaceableHeader };

struct DamageCase {
    const char* fileName;
    Kind contents;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.fileName;
}

class DamagedPictureTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedPictureTest, ThrowsNamingTheFile) {
    const DamageCase& c = GetParam();
    // Each damaged case starts from a valid 20×10 file of the given kind.
    QByteArray bytes = Picture(c.contents, {20, 10});
    switch (c.damage) {
        case Damage::Cut:
            // Keeps the first half of the bytes.
            bytes.truncate(bytes.size() / 2);
            break;
        case Damage::Empty:
            bytes.clear();
            break;
        case Damage::Intact:
            break;
        case Damage::NoPlaceableHeader:
            bytes = fixtures::WithoutPlaceableHeader(bytes);
            break;
    }
    PictureFiles files;
    const QString path = files.Write(QString::fromUtf8(c.fileName), bytes);
    // Cut, empty, headerless and mismatched files all give this same message with the full path.
    EXPECT_EQ(ErrorOf(path), "Unable to read the picture " + path.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, DamagedPictureTest,
    testing::Values(DamageCase{"cut.bmp", Kind::Bmp, Damage::Cut},
                    DamageCase{"cut.ico", Kind::Ico, Damage::Cut},
                    DamageCase{"cut.emf", Kind::Emf, Damage::Cut},
                    DamageCase{"cut.wmf", Kind::Wmf, Damage::Cut},
                    DamageCase{"empty.bmp", Kind::Bmp, Damage::Empty},
                    DamageCase{"empty.ico", Kind::Ico, Damage::Empty},
                    DamageCase{"empty.emf", Kind::Emf, Damage::Empty},
                    DamageCase{"empty.wmf", Kind::Wmf, Damage::Empty},
                    // Each reader is chosen by the extension alone, not by the contents.
                    DamageCase{"wmf-inside.bmp", Kind::Wmf, Damage::Intact},
                    DamageCase{"bmp-inside.ico", Kind::Bmp, Damage::Intact},
                    DamageCase{"wmf-inside.emf", Kind::Wmf, Damage::Intact},
                    DamageCase{"emf-inside.wmf", Kind::Emf, Damage::Intact},
                    // Without the placeable header a metafile has no size of its own.
                    DamageCase{"bare.wmf", Kind::Wmf, Damage::NoPlaceableHeader}));

TEST(LoadPicture, MissingFileThrowsNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.bmp"));
    // A file that does not exist gives the same message as an unreadable one.
    EXPECT_EQ(ErrorOf(path), "Unable to read the picture " + path.toStdString());
}

}  // namespace
}  // namespace quaddle
