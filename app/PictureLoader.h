#pragma once

#include <QPixmap>
#include <QString>

namespace quaddle {

// The window shows its picture centred in a square box of this side.
inline constexpr int kPictureBoxSize = 48;

// Quaddle's own 32 by 32 icon of at most 256 colours: the window's built-in picture, the
// About box's picture and the application icon.
QPixmap BuiltInPicture();

// Loads a picture file, choosing the reader by the extension in any letter case: ".bmp" and
// ".ico" as bitmaps, ".emf" and ".wmf" as metafiles drawn at their natural size, scaled down to
// fit the picture box. Of an icon file the image nearest to 32 by 32 is taken. Throws
// quaddle::Error for any other extension and for a file that cannot be read.
QPixmap LoadPicture(const QString& path);

}  // namespace quaddle
