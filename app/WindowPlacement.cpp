#include "WindowPlacement.h"

#include <algorithm>
#include <array>

namespace quaddle {

namespace {

// `start` moved so that `length` fits between `low` and `high` where it can, else at `low`.
int Within(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QRect PlaceBeside(const QRect& available, const QRect& avoid, QSize size, int gap) {
    // The room on each side of the drop window, within the available area.
    const QRect below(available.left(), avoid.bottom() + 1 + gap, available.width(),
                      available.bottom() - avoid.bottom() - gap);
    const QRect above(available.left(), available.top(), available.width(),
                      avoid.top() - gap - available.top());
    const QRect right(avoid.right() + 1 + gap, available.top(),
                      available.right() - avoid.right() - gap, available.height());
    const QRect left(available.left(), available.top(), avoid.left() - gap - available.left(),
                     available.height());
    const std::array<QRect, 4> sides{below, above, right, left};

    // The side that holds the window whole, in that order; else the one with the most room.
    const QRect* chosen = nullptr;
    for (const QRect& side : sides) {
        if (side.width() >= size.width() && side.height() >= size.height()) {
            chosen = &side;
            break;
        }
    }
    if (chosen == nullptr) {
        chosen = &*std::max_element(sides.begin(), sides.end(), [](const QRect& a, const QRect& b) {
            return std::max(a.width(), 0) * std::max(a.height(), 0) <
                   std::max(b.width(), 0) * std::max(b.height(), 0);
        });
        size = size.boundedTo(QSize(std::max(chosen->width(), 1), std::max(chosen->height(), 1)));
    }
    const QRect& side = *chosen;
    // Near the drop window along the side: lined up with it, moved only as far as the area asks.
    const bool vertical = &side == &sides[0] || &side == &sides[1];
    const int x = vertical ? Within(avoid.left(), size.width(), side.left(), side.right() + 1)
                  : &side == &sides[2] ? side.left()
                                       : side.right() + 1 - size.width();
    const int y = !vertical ? Within(avoid.top(), size.height(), side.top(), side.bottom() + 1)
                  : &side == &sides[0] ? side.top()
                                       : side.bottom() + 1 - size.height();
    return {QPoint(x, y), size};
}

}  // namespace quaddle
