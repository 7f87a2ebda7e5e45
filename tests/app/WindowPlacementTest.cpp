#include <gtest/gtest.h>

#include "WindowPlacement.h"

// Found by gtest through the argument's own namespace: Qt's types are in the global one.
void PrintTo(const QRect& rect, std::ostream* out);
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace quaddle {
namespace {

// A 1600 by 1000 screen whose bottom 40 pixels hold a panel.
const QRect kAvailable(0, 0, 1600, 960);

struct PlacementCase {
    const char* name;
    QRect dropWindow;
    QSize wanted;
    QRect placed;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, WithinTheAreaAndBesideTheDropWindow) {
    const PlacementCase& c = GetParam();
    const QRect placed = PlaceBeside(kAvailable, c.dropWindow, c.wanted);
    EXPECT_EQ(placed, c.placed);
    EXPECT_TRUE(kAvailable.contains(placed)) << "never past the area's edge";
    EXPECT_FALSE(placed.intersects(c.dropWindow)) << "never over the drop window";
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PlacementTest,
    testing::Values(
        // Where the drop window starts: below it, lined up with its left edge.
        PlacementCase{"Below", {193, 109, 119, 119}, {640, 320}, {193, 236, 640, 320}},
        // Near the right edge: moved left as far as the area asks.
        PlacementCase{"BelowMovedIn", {1450, 100, 119, 119}, {640, 320}, {960, 227, 640, 320}},
        // Near the bottom: above.
        PlacementCase{"Above", {193, 800, 119, 119}, {640, 320}, {193, 472, 640, 320}},
        // A tall window fits neither below nor above a drop window in the middle: to its right.
        PlacementCase{"Right", {400, 400, 119, 119}, {640, 900}, {527, 60, 640, 900}},
        // Near the right edge, tall: to its left.
        PlacementCase{"Left", {1400, 400, 119, 119}, {640, 900}, {752, 60, 640, 900}},
        // Taller than the area: made to fit the side with the most room.
        PlacementCase{"Smaller", {1400, 400, 119, 119}, {640, 1200}, {752, 0, 640, 960}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quaddle
