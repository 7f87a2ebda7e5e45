#include "ProgressStrip.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPalette>

namespace quaddle {
namespace {

// What the strip draws over a white parent: the share done in the highlight colour, the rest
// untouched.
TEST(ProgressStripTest, DrawsTheShareDoneInTheHighlightColourOverTheParent) {
    QWidget parent;
    parent.resize(100, 10);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0, 120, 215));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    TProgressStrip strip(&parent);
    strip.setGeometry(0, 7, 100, 3);

    struct Case {
        double done;
        int width;
    } const cases[] = {{0.0, 0}, {0.25, 25}, {1.0, 100}, {1.5, 100}, {-1.0, 0}};
    for (const Case& c : cases) {
        strip.SetDone(c.done);
        EXPECT_EQ(strip.DoneWidth(), c.width) << c.done;
        const QImage image = parent.grab().toImage();
        for (const int x : {0, 24, 25, 99}) {
            const QColor expected = x < c.width ? QColor(0, 120, 215) : QColor(Qt::white);
            EXPECT_EQ(image.pixelColor(x, 8), expected) << c.done << " at " << x;
        }
        // Above the strip the parent's look is unchanged.
        EXPECT_EQ(image.pixelColor(50, 6), QColor(Qt::white));
    }
}

}  // namespace
}  // namespace quaddle
