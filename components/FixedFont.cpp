#include "FixedFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace quaddle {

using namespace Qt::StringLiterals;

namespace {

bool IsFixedPitch(const QFont& font) {
    return QFontInfo(font).fixedPitch();
}

QFont WithFamily(const QFont& proposed, const QString& family) {
    QFont font = proposed;
    font.setFamilies({family});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

QFont FixedPitchFont(const QFont& proposed) {
    if (IsFixedPitch(proposed)) {
        return proposed;
    }
    // The desktop's own alias first, then families that Linux distributions commonly ship.
    const QStringList known = {u"monospace"_s,      u"DejaVu Sans Mono"_s, u"Liberation Mono"_s,
                               u"Noto Sans Mono"_s, u"Noto Mono"_s,        u"Ubuntu Mono"_s,
                               u"Cousine"_s,        u"Nimbus Mono PS"_s,   u"Courier New"_s,
                               u"FreeMono"_s};
    for (const QString& family : known) {
        const QFont font = WithFamily(proposed, family);
        if (IsFixedPitch(font)) {
            return font;
        }
    }
    // Any installed family that says it is fixed-pitch.
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            const QFont font = WithFamily(proposed, family);
            if (IsFixedPitch(font)) {
                return font;
            }
        }
    }
    return proposed;
}

QFont FixedPitchFont() {
    return FixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

}  // namespace quaddle
