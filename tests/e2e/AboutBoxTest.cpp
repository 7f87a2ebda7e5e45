// The program's windows as a user with a dark colour scheme sees them: the program runs with a
// dark palette (the tests' dark style, chosen with Qt's own "-style" option), and the colours of
// its texts are read back from the screen with xwd.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <vector>

#include "Contrast.h"
#include "ProgramFixture.h"

namespace e2e {
namespace {

using quaddle::ContrastRatio;
using quaddle::kReadableContrast;

// The dark style's window and link colours, and the drop window's fixed white.
constexpr unsigned kDarkWindow = 0x353535;
constexpr unsigned kDarkLink = 0x8ab4f8;
constexpr unsigned kWhite = 0xffffff;

// A window's picture as the X server holds it, 0xRRGGBB per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;

    unsigned at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

quint32 BigEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    }
    return value;
}

int Shift(quint32 mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Reads an XWD file of a true-colour window with 24 or 32 bits a pixel, as xwd writes it under
// Xvfb: a header of big-endian 32-bit fields, the window's name, a colour map, then the rows.
std::optional<Picture> ReadXwd(const QByteArray& file) {
    enum Field {
        HeaderSize,
        Format = 2,
        Width = 4,
        Height,
        ByteOrder = 7,
        BitsPerPixel = 11,
        BytesPerLine,
        VisualClass,
        RedMask,
        GreenMask,
        BlueMask,
        ColourCount = 19
    };
    if (file.size() < 100) {
        return std::nullopt;
    }
    const auto field = [&](Field f) { return BigEndian32(file, qsizetype{f} * 4); };
    const quint32 bits = field(BitsPerPixel);
    const quint32 visual = field(VisualClass);
    // ZPixmap; TrueColor or DirectColor.
    if (field(Format) != 2 || (bits != 24 && bits != 32) || (visual != 4 && visual != 5)) {
        return std::nullopt;
    }
    Picture picture;
    picture.width = static_cast<int>(field(Width));
    picture.height = static_cast<int>(field(Height));
    const qsizetype rowBytes = field(BytesPerLine);
    const qsizetype start = qsizetype{field(HeaderSize)} + qsizetype{field(ColourCount)} * 12;
    if (file.size() < start + rowBytes * picture.height) {
        return std::nullopt;
    }
    const bool mostSignificantFirst = field(ByteOrder) == 1;
    const quint32 masks[] = {field(RedMask), field(GreenMask), field(BlueMask)};
    const qsizetype pixelBytes = bits / 8;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const qsizetype at = start + y * rowBytes + x * pixelBytes;
            quint32 value = 0;
            for (qsizetype i = 0; i < pixelBytes; ++i) {
                const auto byte = static_cast<quint8>(file[at + i]);
                value =
                    mostSignificantFirst ? (value << 8) | byte : value | (quint32{byte} << (8 * i));
            }
            unsigned rgb = 0;
            for (const quint32 mask : masks) {
                const quint32 channel = (value & mask) >> Shift(mask);
                const quint32 top = mask >> Shift(mask);
                rgb = (rgb << 8) | (top == 0 ? 0 : channel * 255 / top);
            }
            picture.pixels.push_back(rgb);
        }
    }
    return picture;
}

// What text in a part of a picture looks like: the colour it stands on (the most common one) and
// its own (the one that stands out most from that).
struct Text {
    unsigned background = 0;
    unsigned ink = 0;
    double contrast = 1;
};

Text TextIn(const Picture& picture, const QRect& part) {
    std::map<unsigned, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            ++counts[picture.at(x, y)];
        }
    }
    Text text;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            text.background = colour;
        }
    }
    for (const auto& [colour, count] : counts) {
        const double contrast = ContrastRatio(colour, text.background);
        if (contrast > text.contrast) {
            text.contrast = contrast;
            text.ink = colour;
        }
    }
    return text;
}

class Looks : public ProgramTest {
protected:
    // The dark style goes into a "styles" folder beside the program, where Qt looks for
    // plugins. A settings file beside the program shows where that is.
    void SetUp() override {
        writeIni({});
        const QString styles = QFileInfo(iniPath()).absolutePath() + QStringLiteral("/styles");
        const QString plugin = QStringLiteral(QUADDLE_DARK_STYLE);
        ASSERT_TRUE(QDir().mkpath(styles));
        ASSERT_TRUE(QFile::copy(plugin, styles + QLatin1Char('/') + QFileInfo(plugin).fileName()));
    }

    std::optional<Picture> picture(const Window& window) {
        const QString file = shots_.filePath(QStringLiteral("window.xwd"));
        QFile::remove(file);
        const ToolResult r =
            x_.tool(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"),
                                            window.id, QStringLiteral("-out"), file});
        QFile f(file);
        if (!r.ok() || !f.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return ReadXwd(f.readAll());
    }

    // The window's picture once the pixel at `spot` has the colour the window is drawn in.
    std::optional<Picture> pictureWhenDrawn(const Window& window, QPoint spot, unsigned colour) {
        std::optional<Picture> shot;
        waitUntil(
            [&] {
                shot = picture(window);
                return shot && spot.x() < shot->width && spot.y() < shot->height &&
                       shot->at(spot.x(), spot.y()) == colour;
            },
            30s, 100ms);
        if (shot && spot.x() < shot->width && spot.y() < shot->height) {
            EXPECT_EQ(shot->at(spot.x(), spot.y()), colour)
                << window.name.toStdString() << ": not drawn in its colours";
        }
        return shot;
    }

    QTemporaryDir shots_;
};

struct Part {
    const char* what;
    QRect place;  // in the window, where the text begins
};

void ExpectReadable(const Picture& picture, const std::vector<Part>& parts) {
    for (const Part& part : parts) {
        ASSERT_TRUE(QRect(0, 0, picture.width, picture.height).contains(part.place)) << part.what;
        const Text text = TextIn(picture, part.place);
        EXPECT_GE(text.contrast, kReadableContrast)
            << part.what << ": " << std::hex << text.ink << " on " << text.background;
    }
}

TEST_F(Looks, TheDropWindowAndTheAboutBoxAreReadableUnderADarkPalette) {
    const auto window = startProgram({QStringLiteral("-style"), QStringLiteral("QuaddleTestDark")});
    ASSERT_TRUE(window);

    // The drop window keeps its own white and navy.
    const auto drop = pictureWhenDrawn(*window, {5, 50}, kWhite);
    ASSERT_TRUE(drop);
    ExpectReadable(*drop, {{"Drop Files Here", {2, 9, 115, 16}}, {"Quaddle", {2, 89, 115, 13}}});

    // Menu: About.
    ASSERT_TRUE(openMenu(*window));
    x_.keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Return")});
    const auto box = x_.waitForWindow(nameIs(QStringLiteral("About Quaddle")));
    ASSERT_TRUE(box);
    // Drawn in the dark palette: the style reached the program.
    const auto about = pictureWhenDrawn(*box, QPoint(4, box->geometry.height() - 17), kDarkWindow);
    ASSERT_TRUE(about);
    // The box is laid out for an 11-pixel font and scaled whole for the desktop's.
    const double scale = about->width / 212.0;
    const auto at = [scale](int x, int y) {
        return QRect(qRound(x * scale), qRound(y * scale), qRound(40 * scale), qRound(12 * scale));
    };
    // The panel begins at (8, 8); each text where its label begins.
    const std::vector<Part> texts{
        {"product name", at(80, 21)}, {"version", at(80, 45)}, {"copyright", at(27, 73)}};
    const std::vector<Part> links{{"author's address", at(115, 73)},
                                  {"home page link", at(55, 111)},
                                  {"download link", at(55, 131)},
                                  {"maker's link", at(55, 151)},
                                  {"group's link", at(55, 171)}};
    ExpectReadable(*about, texts);
    ExpectReadable(*about, links);
    // Links look like links: the palette's link colour on the window's own.
    for (const Part& link : links) {
        const Text text = TextIn(*about, link.place);
        EXPECT_EQ(text.background, kDarkWindow) << link.what;
        EXPECT_EQ(text.ink, kDarkLink) << link.what << ": " << std::hex << text.ink;
    }
    EXPECT_FALSE(traceLines().join(QLatin1Char('\n')).contains(QStringLiteral("problem")))
        << "the style's name is no file to convert";
}

}  // namespace
}  // namespace e2e
