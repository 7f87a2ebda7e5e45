#include "ReportWindow.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>

#include "LineView.h"

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;
using Kind = TReportWindow::Kind;

QString File(int entry) {
    return u"/music/album %1/track %1.wav"_s.arg(entry);
}

QStringList Tail(int entry) {
    return {u"Encoding track %1"_s.arg(entry), u"  frames | CPU time"_s,
            u"lame: read error %1"_s.arg(entry)};
}

// An entry of the window's text, written out the long way; entries are parted by a blank line.
QString Entry(int entry, const QString& line, const QStringList& tail) {
    QString text = File(entry) + u"\n    "_s + line;
    for (const QString& output : tail) {
        text += u"\n    | "_s + output;
    }
    return text;
}

void Append(QString& text, const QString& entry) {
    text += (text.isEmpty() ? QString() : u"\n\n"_s) + entry;
}

std::string Describe(const QRect& r) {
    return u"%1x%2+%3+%4"_s.arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

TLineView* List(const TReportWindow& window) {
    auto* list = window.findChild<TLineView*>();
    EXPECT_NE(list, nullptr);
    return list;
}

void Press(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void Press(QWidget* widget, QKeySequence::StandardKey key) {
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(widget, &press);
}

TEST(ReportWindowTest, KeepsTheFirstOfThousandsOfEntriesAndScrollsToTheLast) {
    TReportWindow report;
    const int count = 2500;
    for (int entry = 0; entry < count; ++entry) {
        report.Add(Kind::NotConverted, File(entry), u"The encoder ended with status 1."_s);
    }
    report.ShowBeside(nullptr, false);

    EXPECT_EQ(report.EntryCount(), count);
    EXPECT_TRUE(report.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(report.Notice(), u"2500 not converted."_s);
    const QString text = report.Text();
    const QString why = u"Not converted: The encoder ended with status 1."_s;
    EXPECT_TRUE(text.startsWith(Entry(0, why, {}) + u"\n\n"_s)) << text.left(200).toStdString();
    EXPECT_TRUE(text.endsWith(u"\n\n"_s + Entry(count - 1, why, {})));
    EXPECT_EQ(text.count(u".wav\n"_s), count);

    // The list followed the new entries to the end; Home and End move through all of it.
    TLineView* list = List(report);
    ASSERT_NE(list, nullptr);
    const int lines = 3 * count - 1;
    EXPECT_EQ(list->TopLine() + list->LinesInSight(), lines);
    Press(list, QKeySequence::MoveToStartOfDocument);
    EXPECT_EQ(list->TopLine(), 0);
    Press(list, QKeySequence::MoveToEndOfDocument);
    EXPECT_EQ(list->TopLine() + list->LinesInSight(), lines);
}

TEST(ReportWindowTest, OnlyTheOldestRunsLoseTheirOutputAndTheNoticeSaysHowMany) {
    TReportWindow report;
    const int runs = TReportWindow::kRunsWithOutput + 300;
    QString expected;
    int entry = 0;
    const QString failed = u"The encoder ended with status 2."_s;
    for (int run = 0; run < runs; ++run, ++entry) {
        // Every tenth file never ran: it has no output to keep or lose.
        if (run % 10 == 5) {
            report.Add(Kind::Skipped, File(entry), u"Not a WAV file."_s);
            Append(expected, Entry(entry, u"Skipped: Not a WAV file."_s, {}));
            ++entry;
        }
        report.Add(Kind::NotConverted, File(entry), failed, Tail(entry));
        Append(expected, Entry(entry, u"Not converted: "_s + failed,
                               run < 300 ? QStringList() : Tail(entry)));
        if (run == TReportWindow::kRunsWithOutput - 1) {
            EXPECT_EQ(report.OutputLetGoCount(), 0);
            EXPECT_FALSE(report.Notice().contains(u"let go"_s)) << "nothing left out yet";
        }
    }

    EXPECT_EQ(report.EntryCount(), entry);
    EXPECT_EQ(report.OutputLetGoCount(), 300);
    EXPECT_EQ(report.Notice(),
              u"130 skipped, 1300 not converted. Output kept for the last 1000 "
              "runs; 300 earlier runs' output let go."_s);
    EXPECT_EQ(report.Text(), expected);
    // What the list selects and copies is what it holds.
    TLineView* list = List(report);
    ASSERT_NE(list, nullptr);
    list->SelectAll();
    EXPECT_EQ(list->SelectedText(), expected);
}

// Every way a file can end has its entry; the title and the line above the list count them, so
// that a report of a batch that went well never says otherwise.
TEST(ReportWindowTest, ListsEveryKindOfEntryAndItsTitleSaysWhatItHolds) {
    struct Added {
        Kind kind;
        const char16_t* file;
        const char16_t* text;
        QStringList tail;
        const char16_t* shown;  // the entry's second line
    };
    const std::vector<Added> added{
        {Kind::Converted, u"/music/a.wav", u"/music/a.mp3", {}, u"Converted: /music/a.mp3"},
        {Kind::Note,
         u"/music/a.mp3",
         u"An earlier a.mp3 was moved to the trash.",
         {},
         u"Note: An earlier a.mp3 was moved to the trash."},
        {Kind::Skipped,
         u"/music/b.mp3",
         u"An MP3 in a drop that makes MP3s from WAV files.",
         {},
         u"Skipped: An MP3 in a drop that makes MP3s from WAV files."},
        {Kind::NotConverted,
         u"/music/c.wav",
         u"The encoder ended with status 1.",
         {u"lame: no space left"_s},
         u"Not converted: The encoder ended with status 1."},
        {Kind::Problem,
         u"/music/d.wav",
         u"Converted, but the source could not be moved to the trash.",
         {},
         u"Problem: Converted, but the source could not be moved to the trash."},
    };
    struct Case {
        std::size_t entries;  // the first so many of `added`
        const char16_t* title;
    } const cases[] = {
        {0, u"Quaddle - Batch Report"},
        {1, u"Quaddle - Batch Report: 1 converted"},
        {2, u"Quaddle - Batch Report: 1 converted, 1 note"},
        {5, u"Quaddle - Batch Report: 1 converted, 1 skipped, 1 not converted, 1 problem, 1 note"},
    };
    for (const Case& c : cases) {
        TReportWindow report;
        QString expected;
        for (std::size_t i = 0; i < c.entries; ++i) {
            const Added& a = added[i];
            report.Add(a.kind, QString::fromUtf16(a.file), QString::fromUtf16(a.text), a.tail);
            QString entry = QString::fromUtf16(a.file) + u"\n    "_s + QString::fromUtf16(a.shown);
            for (const QString& line : a.tail) {
                entry += u"\n    | "_s + line;
            }
            Append(expected, entry);
        }
        report.ShowBeside(nullptr, false);
        EXPECT_EQ(report.windowTitle(), QString::fromUtf16(c.title));
        EXPECT_EQ(report.Text(), expected);
        EXPECT_EQ(report.Notice(), c.entries == 0
                                       ? u"Nothing to report yet."_s
                                       : QString::fromUtf16(c.title).section(u": "_s, 1) + u'.');
    }
}

TEST(ReportWindowTest, ABatchThatBeginsWhileItIsClosedBeginsANewReport) {
    TReportWindow report;
    for (int entry = 0; entry < 1200; ++entry) {
        report.Add(Kind::NotConverted, File(entry), u"Why."_s, Tail(entry));
    }
    report.ShowBeside(nullptr, false);
    // Open: the next batch adds to what it shows.
    report.BeginBatch();
    report.Add(Kind::Converted, File(1200), u"/music/out.mp3"_s);
    EXPECT_EQ(report.EntryCount(), 1201);

    // Closed, it still holds the last batch for whoever opens it again.
    report.close();
    EXPECT_EQ(report.EntryCount(), 1201);
    EXPECT_EQ(report.Count(Kind::Converted), 1);

    report.BeginBatch();
    EXPECT_EQ(report.EntryCount(), 0);
    EXPECT_EQ(report.OutputLetGoCount(), 0);
    EXPECT_TRUE(report.Text().isEmpty());
    ASSERT_NE(List(report), nullptr);
    EXPECT_EQ(List(report)->verticalScrollBar()->maximum(), 0);

    report.Add(Kind::NotConverted, File(7), u"Why."_s, Tail(7));
    EXPECT_EQ(report.Text(), Entry(7, u"Not converted: Why."_s, Tail(7)));
    EXPECT_EQ(report.Notice(), u"1 not converted."_s);
}

TEST(ReportWindowTest, ReasonsWrapAtTheListsWidth) {
    TReportWindow report;
    const QString reason =
        u"The output MP3 file is incomplete: its last frame ends 417 bytes past the file's end "
        "(is the disk full?); the incomplete output was removed."_s;
    report.Add(Kind::NotConverted, File(1), reason, Tail(1));
    report.Add(Kind::Converted, File(2), u"/music/out/track 2.mp3"_s);
    report.ShowBeside(nullptr, false);
    TLineView* list = List(report);
    ASSERT_NE(list, nullptr);
    const int character = QFontMetrics(list->font()).averageCharWidth();

    for (const int columns : {60, 40}) {
        report.resize(columns * character + list->verticalScrollBar()->sizeHint().width() + 40,
                      400);
        QApplication::processEvents();
        list->SelectAll();
        const QStringList lines = list->SelectedText().split(u'\n');
        QStringList said;
        for (const QString& line : lines) {
            if (line.startsWith(u"    "_s) && !line.startsWith(u"    | "_s)) {
                EXPECT_LE(line.size() * character, list->viewport()->width()) << line.toStdString();
                said.append(line.mid(4));
            }
        }
        // Broken at spaces, the lines say the whole reason, and the entry after it is whole.
        EXPECT_EQ(said.join(u' '),
                  u"Not converted: "_s + reason + u" Converted: /music/out/track 2.mp3"_s);
        EXPECT_GT(said.size(), 3) << columns;
        EXPECT_TRUE(lines.contains(u"    | lame: read error 1"_s));
    }
    // The report's text says each reason on one line, whatever the window's width.
    EXPECT_TRUE(report.Text().contains(u"\n    Not converted: "_s + reason + u"\n"_s));
}

TEST(ReportWindowTest, EscapeClosesItAndItOpensBesideTheDropWindowWithinTheScreen) {
    QWidget dropWindow;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    dropWindow.setGeometry(available.right() - 150, available.bottom() - 150, 119, 119);
    dropWindow.show();
    TReportWindow report;
    report.Add(Kind::NotConverted, File(1), u"Why."_s);

    report.ShowBeside(&dropWindow, true);

    EXPECT_TRUE(report.isVisible());
    EXPECT_TRUE(available.contains(report.frameGeometry()))
        << "past the screen's edge: " << Describe(report.frameGeometry()) << " in "
        << Describe(available);
    EXPECT_FALSE(report.frameGeometry().intersects(dropWindow.frameGeometry()))
        << "over the drop window";
    ASSERT_NE(List(report), nullptr);
    Press(List(report), Qt::Key_Escape);
    EXPECT_FALSE(report.isVisible());
}

// What AT-SPI reads is what Qt's accessibility interfaces give: the list is a list whose children
// are the entries, each read as its file and what came of it, and the keys move from one to the
// next.
TEST(ReportWindowTest, AScreenReaderReadsTheListEntryByEntry) {
    TReportWindow report;
    report.Add(Kind::Converted, u"/music/a.wav"_s, u"/music/a.mp3"_s);
    report.Add(Kind::NotConverted, u"/music/b.wav"_s, u"The encoder ended with status 1."_s,
               Tail(2));
    report.Add(Kind::Note, u"/music/c.wav"_s, u"An earlier c.mp3 was moved to the trash."_s);
    report.ShowBeside(nullptr, true);
    TLineView* list = List(report);
    ASSERT_NE(list, nullptr);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Files of the batch"_s);
    ASSERT_EQ(accessible->childCount(), 3);
    const QStringList read{u"/music/a.wav, Converted: /music/a.mp3"_s,
                           u"/music/b.wav, Not converted: The encoder ended with status 1."_s,
                           u"/music/c.wav, Note: An earlier c.mp3 was moved to the trash."_s};
    for (int entry = 0; entry < 3; ++entry) {
        QAccessibleInterface* item = accessible->child(entry);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), read[entry]);
        EXPECT_EQ(accessible->indexOfChild(item), entry);
        EXPECT_EQ(item->parent(), accessible);
    }

    Press(list, Qt::Key_Down);
    Press(list, Qt::Key_Down);
    ASSERT_NE(accessible->focusChild(), nullptr);
    EXPECT_EQ(accessible->focusChild()->text(QAccessible::Name), read[1]);
    EXPECT_TRUE(accessible->focusChild()->state().selected);
    // The entry's lines are selected, as a click would select them.
    EXPECT_EQ(list->SelectedText(),
              u"/music/b.wav\n    Not converted: The encoder ended with "
              "status 1.\n    | Encoding track 2\n    |   frames | CPU "
              "time\n    | lame: read error 2"_s);
    Press(list, Qt::Key_Up);
    EXPECT_EQ(accessible->focusChild()->text(QAccessible::Name), read[0]);

    // A new report lets the old entries go: a screen reader finds the new ones.
    report.close();
    report.BeginBatch();
    report.Add(Kind::Converted, u"/music/d.wav"_s, u"/music/d.mp3"_s);
    accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name),
              u"/music/d.wav, Converted: /music/d.mp3"_s);
}

}  // namespace
}  // namespace quaddle
