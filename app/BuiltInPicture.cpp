#include "BuiltInPicture.h"

#include <QImageReader>

// The resources are compiled into a static library; naming their initialiser here makes the
// linker keep them in every program that uses the built-in picture.
static void RegisterResources() {
    Q_INIT_RESOURCE(quaddle);
}

namespace quaddle {

QPixmap BuiltInPicture() {
    static const bool registered = [] {
        RegisterResources();
        return true;
    }();
    Q_UNUSED(registered);
    // Read as the XPM it is: left to guess, Qt loads every image plugin (and the libraries
    // behind them) to ask each whether it reads the file, which costs the first paint and memory.
    QImageReader reader(QStringLiteral(":/icons/quaddle.xpm"), "xpm");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace quaddle
