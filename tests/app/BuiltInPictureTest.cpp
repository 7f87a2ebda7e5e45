#include "BuiltInPicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

namespace quaddle {
namespace {

TEST(BuiltInPicture, IsThe32By32IconOfAtMost256Colours) {
    const QImage image = BuiltInPicture().toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_LE(colours.size(), 256);
    // The rest of the program names it by this resource path.
    const QImage named(QStringLiteral(":/icons/quaddle.png"));
    EXPECT_EQ(named.convertToFormat(QImage::Format_ARGB32),
              image.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace quaddle
