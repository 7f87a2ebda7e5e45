#include "FailuresWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "LineView.h"

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

QString File(int entry) {
    return u"/music/album %1/track %1.wav"_s.arg(entry);
}

QStringList Tail(int entry) {
    return {u"Encoding track %1"_s.arg(entry), u"  frames | CPU time"_s,
            u"lame: read error %1"_s.arg(entry)};
}

// An entry of the window's text, written out the long way; entries are parted by a blank line.
QString Entry(int entry, const QString& why, const QStringList& tail) {
    QString text = File(entry) + u"\n    "_s + why;
    for (const QString& line : tail) {
        text += u"\n    | "_s + line;
    }
    return text;
}

void Append(QString& text, const QString& entry) {
    text += (text.isEmpty() ? QString() : u"\n\n"_s) + entry;
}

TLineView* List(const TFailuresWindow& window) {
    auto* list = window.findChild<TLineView*>();
    EXPECT_NE(list, nullptr);
    return list;
}

void Press(QWidget* widget, QKeySequence::StandardKey key) {
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(widget, &press);
}

TEST(FailuresWindowTest, KeepsTheFirstOfThousandsOfEntriesAndScrollsToTheLast) {
    TFailuresWindow failures;
    const int count = 2500;
    for (int entry = 0; entry < count; ++entry) {
        failures.AddEntry(File(entry), u"The encoder ended with status 1."_s);
    }

    EXPECT_EQ(failures.EntryCount(), count);
    EXPECT_TRUE(failures.isVisible());
    EXPECT_TRUE(failures.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(failures.Notice(), u"2500 files not converted."_s);
    const QString text = failures.Text();
    EXPECT_TRUE(text.startsWith(File(0) + u"\n    The encoder ended with status 1.\n\n"_s))
        << text.left(200).toStdString();
    EXPECT_TRUE(
        text.endsWith(u"\n\n"_s + File(count - 1) + u"\n    The encoder ended with status 1."_s));
    EXPECT_EQ(text.count(u".wav\n"_s), count);

    // The list followed the new entries to the end; Home and End move through all of it.
    TLineView* list = List(failures);
    ASSERT_NE(list, nullptr);
    const int lines = 3 * count - 1;
    EXPECT_EQ(list->TopLine() + list->LinesInSight(), lines);
    Press(list, QKeySequence::MoveToStartOfDocument);
    EXPECT_EQ(list->TopLine(), 0);
    Press(list, QKeySequence::MoveToEndOfDocument);
    EXPECT_EQ(list->TopLine() + list->LinesInSight(), lines);
}

TEST(FailuresWindowTest, OnlyTheOldestRunsLoseTheirOutputAndTheNoticeSaysHowMany) {
    TFailuresWindow failures;
    const int runs = TFailuresWindow::kRunsWithOutput + 300;
    QString expected;
    int entry = 0;
    for (int run = 0; run < runs; ++run, ++entry) {
        // Every tenth file never ran: it has no output to keep or lose.
        if (run % 10 == 5) {
            failures.AddEntry(File(entry), u"Not a WAV file."_s);
            Append(expected, Entry(entry, u"Not a WAV file."_s, {}));
            ++entry;
        }
        failures.AddEntry(File(entry), u"The encoder ended with status 2."_s, Tail(entry));
        Append(expected, Entry(entry, u"The encoder ended with status 2."_s,
                               run < 300 ? QStringList() : Tail(entry)));
        if (run == TFailuresWindow::kRunsWithOutput - 1) {
            EXPECT_EQ(failures.OutputLetGoCount(), 0);
            EXPECT_FALSE(failures.Notice().contains(u"let go"_s)) << "nothing left out yet";
        }
    }

    EXPECT_EQ(failures.EntryCount(), entry);
    EXPECT_EQ(failures.OutputLetGoCount(), 300);
    EXPECT_EQ(failures.Notice(),
              u"%1 files not converted. Output kept for the last 1000 runs; 300 earlier runs' "
              "output let go."_s.arg(entry));
    EXPECT_EQ(failures.Text(), expected);
    // What the list selects and copies is what it holds.
    TLineView* list = List(failures);
    ASSERT_NE(list, nullptr);
    list->SelectAll();
    EXPECT_EQ(list->SelectedText(), expected);
}

TEST(FailuresWindowTest, NotesAreListedApartAndNotCountedAsFailures) {
    TFailuresWindow failures;
    failures.AddNote(u"/music/a.wav"_s, u"An earlier a.mp3 was moved to the trash."_s);

    EXPECT_TRUE(failures.isVisible()) << "a note is shown too";
    EXPECT_EQ(failures.NoteCount(), 1);
    EXPECT_EQ(failures.EntryCount(), 0);
    EXPECT_EQ(failures.Notice(), u"1 note."_s);

    failures.AddEntry(u"/music/b.wav"_s, u"The encoder ended with status 1."_s,
                      {u"lame: no space left"_s});
    failures.AddNote(u"/music/c.wav"_s, u"An earlier c.mp3 was moved to the trash."_s);

    EXPECT_EQ(failures.NoteCount(), 2);
    EXPECT_EQ(failures.EntryCount(), 1);
    EXPECT_EQ(failures.Notice(), u"1 file not converted, 2 notes."_s);
    EXPECT_EQ(failures.Text(),
              u"/music/a.wav\n    Note: An earlier a.mp3 was moved to the trash.\n\n"
              "/music/b.wav\n    The encoder ended with status 1.\n    | lame: no space left\n\n"
              "/music/c.wav\n    Note: An earlier c.mp3 was moved to the trash."_s);
}

TEST(FailuresWindowTest, ClosingEmptiesItForTheNextFailures) {
    TFailuresWindow failures;
    for (int entry = 0; entry < 1200; ++entry) {
        failures.AddEntry(File(entry), u"why"_s, Tail(entry));
    }
    failures.AddNote(File(0), u"note"_s);

    failures.close();

    EXPECT_EQ(failures.EntryCount(), 0);
    EXPECT_EQ(failures.NoteCount(), 0);
    EXPECT_EQ(failures.OutputLetGoCount(), 0);
    EXPECT_TRUE(failures.Text().isEmpty());
    EXPECT_TRUE(failures.Notice().isEmpty());
    ASSERT_NE(List(failures), nullptr);
    EXPECT_EQ(List(failures)->verticalScrollBar()->maximum(), 0);

    failures.AddEntry(File(7), u"why"_s, Tail(7));

    EXPECT_TRUE(failures.isVisible());
    EXPECT_EQ(failures.EntryCount(), 1);
    EXPECT_EQ(failures.Text(), Entry(7, u"why"_s, Tail(7)));
    EXPECT_EQ(failures.Notice(), u"1 file not converted."_s);
}

}  // namespace
}  // namespace quaddle
