// The language of the program's own texts, and the translations shipped for it.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "BatchTexts.h"
#include "Language.h"

namespace quaddle {
namespace {

// Each case lists the user's languages in order of preference and the shipped language expected
// from them. "fr_FR.UTF-8" must give "fr", so region and encoding suffixes are dropped. In "nl",
// "fr-CA", "nl" is not shipped and is passed over. In "en-GB", "de", English comes first and ends
// the search with an empty result, so "de" is never reached.
TEST(Language, TheFirstOfTheUsersLanguagesThatIsShippedElseEnglish) {
    const struct {
        QStringList uiLanguages;
        QString chosen;
    } cases[] = {
        {{QStringLiteral("de")}, QStringLiteral("de")},
        {{QStringLiteral("de-AT"), QStringLiteral("de")}, QStringLiteral("de")},
        {{QStringLiteral("fr_FR.UTF-8")}, QStringLiteral("fr")},
        // A language not shipped is passed over; English, or none, means no translation.
        {{QStringLiteral("nl"), QStringLiteral("fr-CA")}, QStringLiteral("fr")},
        {{QStringLiteral("en-GB"), QStringLiteral("de")}, QString()},
        {{QStringLiteral("C")}, QString()},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        // The failure message joins the case's languages with colons, so a failing case can be
        // told from the others.
        EXPECT_EQ(ChosenLanguage(c.uiLanguages), c.chosen)
            << c.uiLanguages.join(u':').toStdString();
    }
}

// One message of a .ts file.
struct Message {
    // The name of the context the message was read under, taken from the last name element met.
    QString context;
    // Set from the message's numerus="yes" attribute, which decides whether translations holds
    // plural forms or a single text.
    bool numerus = false;
    QString source;
    QString comment;
    QStringList translations;  // the one translation, or the plural forms
    // Empty when the translation element has no type attribute.
    QString type;              // "unfinished", "vanished"... empty once finished
};

// Reads a Qt Linguist .ts file as a stream, keeping the current context name and appending a
// Message at each message element. The source, comment, translation and numerusform elements that
// follow fill in the last message appended. A file that fails to open or parse is reported as a
// test failure, and whatever messages were read up to that point are still returned.
std::vector<Message> ReadMessages(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    while (!xml.atEnd()) {
        // Only start elements matter; text, end elements and the end of the document fall through
        // to the next read.
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            Message message;
            message.context = context;
            message.numerus = xml.attributes().value(QLatin1StringView("numerus")) == u"yes";
            messages.push_back(message);
        } else if (messages.empty()) {
            continue;
        } else if (xml.name() == u"source") {
            messages.back().source = xml.readElementText();
        } else if (xml.name() == u"comment") {
            messages.back().comment = xml.readElementText();
        } else if (xml.name() == u"translation") {
            messages.back().type = xml.attributes().value(QLatin1StringView("type")).toString();
            // For a plural message the translation's text is not read here, so the reader goes on
            // into its numerusform children, and each of them appends one form.
            if (!messages.back().numerus) {
                messages.back().translations.append(xml.readElementText());
            }
        } else if (xml.name() == u"numerusform") {
            messages.back().translations.append(xml.readElementText());
        }
    }
    // A malformed or truncated file shows up here as a reader error and fails the test.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// The numbered places of a text ("%1", "%n"), each once.
QSet<QString> Placeholders(const QString& text) {
    // Matches %1 to %9 and %n. "%s" is not matched, and "%10" is taken as "%1".
    static const QRegularExpression place(QStringLiteral("%[1-9n]"));
    // A set, so order and repeats are ignored: "%1 of %1 (%n)" gives {"%1", "%n"}.
    QSet<QString> found;
    for (const auto& match : place.globalMatch(text)) {
        found.insert(match.captured());
    }
    return found;
}

const QStringList kShipped{QStringLiteral("de"), QStringLiteral("fr")};

QString TsFile(const QString& language) {
    // The directory macro is joined to the literal at compile time. For "de" the result is the
    // directory followed by "/quaddle_de.ts".
    return QStringLiteral(QUADDLE_TRANSLATIONS_DIR "/quaddle_") + language + QStringLiteral(".ts");
}

TEST(Translations, EveryMessageIsTranslatedWithItsPlaceholders) {
    for (const QString& language : kShipped) {
        const std::vector<Message> messages = ReadMessages(TsFile(language));
        EXPECT_FALSE(messages.empty()) << language.toStdString();
        for (const Message& m : messages) {
            const std::string where = language.toStdString() + ": " + m.source.toStdString();
            // A finished translation carries no type, so "unfinished" or "vanished" fails here.
            EXPECT_TRUE(m.type.isEmpty()) << where << " is " << m.type.toStdString();
            // German and French have two plural forms.
            ASSERT_EQ(m.translations.size(), m.numerus ? 2 : 1) << where;
            for (const QString& translation : m.translations) {
                EXPECT_FALSE(translation.isEmpty()) << where;
                // Every form must use exactly the placeholders of the source, or the argument
                // filling would lose or invent values.
                EXPECT_EQ(Placeholders(translation), Placeholders(m.source))
                    << where << " -> " << translation.toStdString();
            }
        }
    }
}

// The drop window and its dialogs keep their own words in every language: none of them may be
// offered for translation.
TEST(Translations, TheFixedTextsAreNotOffered) {
    const QStringList fixed{
        QStringLiteral("Drop Files Here"),
        QStringLiteral("Quaddle"),
        QStringLiteral("Cancel"),
        QStringLiteral("Convert Files..."),
        QStringLiteral("Quality"),
        QStringLiteral("Options"),
        QStringLiteral("LAME..."),
        QStringLiteral("Preferences"),
        QStringLiteral("Output"),
        QStringLiteral("Set Output Directory..."),
        QStringLiteral("Use Source Directory"),
        QStringLiteral("Select New Image..."),
        QStringLiteral("Use Default Image"),
        QStringLiteral("About"),
        QStringLiteral("Exit"),
        QStringLiteral("About Quaddle"),
        QString::fromLatin1(batch_text::kDeleteQuestion),
        QString::fromLatin1(batch_text::kDeleteCaption),
        QString::fromLatin1(batch_text::kEncoderMissing),
        QString::fromLatin1(batch_text::kEncoderMissingCaption),
        QString::fromLatin1(batch_text::kDecoderMissingCaption),
        QString::fromLatin1(batch_text::kEncodingFailed),
        QString::fromLatin1(batch_text::kDecodingFailed),
        QStringLiteral("Enter Custom Switches"),
        QStringLiteral("Switches:"),
        QStringLiteral("Please specify a directory"),
        QStringLiteral("Lame (lame)"),
        QStringLiteral("Unable to write to %s"),
        QStringLiteral("Unable to write to "),
        QStringLiteral("Unable to create directory"),
    };
    for (const QString& language : kShipped) {
        for (const Message& m : ReadMessages(TsFile(language))) {
            // A copy with the ampersands removed, so "E&xit" is compared as "Exit".
            QString source = m.source;
            source.remove(u'&');  // the access keys of the menu's captions
            // The replace question is a box of the program's own words, Cancel included.
            if (m.context == u"Dialogs" && m.comment == u"the replace question") {
                continue;
            }
            // Compares the source only, not the translation, so a fixed text fails wherever it
            // appears as a message.
            EXPECT_FALSE(fixed.contains(source))
                << language.toStdString() << ": " << m.source.toStdString();
        }
    }
}

}  // namespace
}  // namespace quaddle
