#include "FixedFont.h"

#include <gtest/gtest.h>
#include <QFontInfo>

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

QFont Font(const QString& family, QFont::StyleHint hint, int points) {
    QFont font(family, points);
    font.setStyleHint(hint);
    return font;
}

TEST(FixedFontTest, AProportionalFixedFontIsReplacedByAFixedPitchOneOfTheSameSize) {
    const struct {
        QFont proposed;
        const char* what;
    } cases[] = {
        {Font(u"DejaVu Sans"_s, QFont::SansSerif, 10), "a sans-serif family"},
        {Font(u"DejaVu Serif"_s, QFont::Serif, 13), "a serif family"},
        {Font(u"No Such Family"_s, QFont::SansSerif, 9), "a family that is not installed"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(QFontInfo(c.proposed).fixedPitch()) << c.what << ": the case needs fixing";

        const QFont fixed = FixedPitchFont(c.proposed);

        EXPECT_TRUE(QFontInfo(fixed).fixedPitch())
            << c.what << ": " << QFontInfo(fixed).family().toStdString();
        EXPECT_EQ(fixed.pointSize(), c.proposed.pointSize()) << c.what;
    }
}

TEST(FixedFontTest, AFixedPitchFontIsKeptAsItIs) {
    const QFont proposed = Font(u"DejaVu Sans Mono"_s, QFont::TypeWriter, 11);
    ASSERT_TRUE(QFontInfo(proposed).fixedPitch());

    EXPECT_EQ(FixedPitchFont(proposed), proposed);
    EXPECT_TRUE(QFontInfo(FixedPitchFont()).fixedPitch()) << "the system's own, checked";
}

}  // namespace
}  // namespace quaddle
