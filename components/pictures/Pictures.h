#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

namespace quaddle {

// A picture that cannot be shown; its message names the file or the extension, for the user.
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const std::string& message) : std::runtime_error(message) {}
};

// The window shows its picture centred in a square box of this side.
inline constexpr int kPictureBoxSize = 48;

// The open dialog's filters for the pictures LoadPicture reads: first all of them together, then
// one entry per kind. The loader accepts exactly the extensions these filters name.
QStringList PictureFileFilters();

// Loads a picture file, choosing the reader by the extension in any letter case, and gives only
// what a box of the given size shows of it centred there: ".bmp", ".ico", ".png", ".jpg",
// ".jpeg", ".gif" and ".xpm" at their natural size, cut at the box's edges; ".emf", ".wmf" and
// ".svg" drawn at their natural size, scaled down to fit the box. Of an icon file the image
// nearest to 32 by 32 is taken. A large picture is never held whole where its reader can decode
// a part of it. Throws PictureError for any other extension and for a file that cannot be
// read.
QPixmap LoadPicture(const QString& path, QSize box = QSize(kPictureBoxSize, kPictureBoxSize));

}  // namespace quaddle
