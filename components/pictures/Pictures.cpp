#include "Pictures.h"

#include <QFileInfo>
#include <QImage>
#include <vector>

#include "Decoders.h"

namespace quaddle {
namespace {

using Reader = QImage (*)(const QString& path, QSize box);

// One kind of picture: its name in the open dialog, its extensions and its reader. The dialog's
// filters and the loader both come from this one list, so they cannot disagree.
struct PictureKind {
    QString name;
    QStringList extensions;  // lower case, without the dot
    Reader read;
};

const std::vector<PictureKind>& Kinds() {
    static const std::vector<PictureKind> kinds{
        {QStringLiteral("Bitmaps"), {QStringLiteral("bmp")}, &pictures::ReadBitmap},
        {QStringLiteral("Icons"), {QStringLiteral("ico")}, &pictures::ReadIcon},
        {QStringLiteral("Enhanced Metafiles"),
         {QStringLiteral("emf")},
         &pictures::ReadEnhancedMetafile},
        {QStringLiteral("Metafiles"), {QStringLiteral("wmf")}, &pictures::ReadMetafile},
        {QStringLiteral("PNG Images"), {QStringLiteral("png")}, &pictures::ReadPng},
        {QStringLiteral("JPEG Images"),
         {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         &pictures::ReadJpeg},
        {QStringLiteral("GIF Images"), {QStringLiteral("gif")}, &pictures::ReadGif},
        {QStringLiteral("SVG Drawings"), {QStringLiteral("svg")}, &pictures::ReadSvg},
        {QStringLiteral("X Pixmaps"), {QStringLiteral("xpm")}, &pictures::ReadXpm},
    };
    return kinds;
}

QString Patterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns.join(QLatin1Char(' '));
}

}  // namespace

QStringList PictureFileFilters() {
    QStringList all;
    QStringList filters;
    for (const PictureKind& kind : Kinds()) {
        all.append(kind.extensions);
        filters.append(kind.name + QStringLiteral(" (") + Patterns(kind.extensions) +
                       QLatin1Char(')'));
    }
    filters.prepend(QStringLiteral("All Supported (") + Patterns(all) + QLatin1Char(')'));
    return filters;
}

QPixmap LoadPicture(const QString& path, QSize box) {
    const QString extension = QFileInfo(path).suffix();
    const QString lower = extension.toLower();
    for (const PictureKind& kind : Kinds()) {
        if (kind.extensions.contains(lower)) {
            // A box without area would read as "no clip" to Qt's readers: it shows one pixel.
            return QPixmap::fromImage(kind.read(path, box.expandedTo(QSize(1, 1))));
        }
    }
    throw PictureError("Unknown picture file extension (." + extension.toStdString() + ")");
}

}  // namespace quaddle
