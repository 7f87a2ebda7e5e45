#include "Language.h"

#include <QLocale>
#include <QTranslator>

namespace quaddle {

QString ChosenLanguage(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        // "de-DE", "de_DE.UTF-8" and "de" all name German.
        switch (QLocale(name.section(u'.', 0, 0)).language()) {
            case QLocale::German:
                return QStringLiteral("de");
            case QLocale::French:
                return QStringLiteral("fr");
            case QLocale::English:
                return {};
            default:
                break;  // a language not shipped, or "C": the next one may be
        }
    }
    return {};
}

std::unique_ptr<QTranslator> LoadTranslation(const QString& language) {
    if (language.isEmpty()) {
        return nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/quaddle_") + language)) {
        return nullptr;
    }
    return translator;
}

}  // namespace quaddle
