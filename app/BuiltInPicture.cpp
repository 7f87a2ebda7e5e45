#include "BuiltInPicture.h"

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
    return QPixmap(QStringLiteral(":/icons/quaddle.xpm"));
}

}  // namespace quaddle
