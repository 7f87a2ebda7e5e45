#pragma once

#include <QRect>
#include <QSize>

namespace quaddle {

// Where a window of the program (a console, the report) goes: within the screen's available
// area, never past its edge, and beside the drop window without covering it, so that the next
// drag still lands on the drop window. Below the drop window is tried first, then above, to its
// right and to its left; where the window fits on no side whole, it is made smaller to fit the
// side with the most room. `avoid` is the drop window's frame; `gap` the space kept between them.
QRect PlaceBeside(const QRect& available, const QRect& avoid, QSize size, int gap = 8);

}  // namespace quaddle
