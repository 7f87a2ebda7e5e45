#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace quaddle {

// The language of the program's own texts: the first of the user's languages (the desktop's
// order, as QLocale::uiLanguages gives it) that the program has a translation for, "de" or
// "fr"; empty for English, or when an earlier language is English or none is shipped.
QString ChosenLanguage(const QStringList& uiLanguages);

// The translation of that language, built into the program; none for English. Qt's own texts
// are not translated: the standard buttons of the program's fixed dialogs stay as they are.
std::unique_ptr<QTranslator> LoadTranslation(const QString& language);

}  // namespace quaddle
