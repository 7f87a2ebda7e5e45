#pragma once

#include <QPixmap>

namespace quaddle {

// Quaddle's own 32 by 32 icon of at most 256 colours: the window's built-in picture, the
// About box's picture and the application icon.
QPixmap BuiltInPicture();

}  // namespace quaddle
