#include "TerminalText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quaddle {
namespace {

using namespace Qt::StringLiterals;

struct TScreenCase {
    const char* name;
    std::string_view input;
    const char16_t* expected;
};

QString Screen(std::string_view input, std::size_t maxLines = 2000) {
    TTerminalText terminal(maxLines);
    terminal.Write(input);
    return terminal.Text();
}

void ExpectScreens(const TScreenCase* begin, const TScreenCase* end) {
    for (const TScreenCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(Screen(c->input), QString::fromUtf16(c->expected));
    }
}

TEST(TerminalTextTest, ControlsMoveTheCursorAsOnATerminal) {
    const TScreenCase cases[] = {
        {"carriage return rewrites the line", "  10%\r  20%\r  30%", u"  30%"},
        {"a shorter rewrite leaves the tail", "abcdef\rxy", u"xycdef"},
        {"progress lines over a finished line", "done\n 1/3\r 2/3\r 3/3\n", u"done\n 3/3"},
        {"bare line feed returns to column 0", "ab\ncd", u"ab\ncd"},
        {"CR LF is one line break", "ab\r\ncd\r\n", u"ab\ncd"},
        {"line feed above the last line moves down", "a\nb\x1b[A\nc", u"a\nc"},
        {"backspace overwrites", "abc\b\bX", u"aXc"},
        {"backspace stops at column 0", "ab\b\b\b\bX", u"Xb"},
        {"tab goes to the next multiple of 8", "a\tb", u"a       b"},
        {"tab from a stop goes to the next", "12345678\tx", u"12345678        x"},
        {"tab alone writes nothing", "ab\t\rc", u"cb"},
        {"other controls are dropped", "a\x07\x01\x0b\x0c\x7f\x18\x1az", u"az"},
    };
    ExpectScreens(std::begin(cases), std::end(cases));
}

TEST(TerminalTextTest, CsiSequencesEraseAndMoveTheCursor) {
    const TScreenCase cases[] = {
        {"K erases to the end of the line", "abcdef\rxy\x1b[K", u"xy"},
        {"0K is K", "abcdef\rxy\x1b[0K", u"xy"},
        {"K at the end of the line changes nothing", "abc\x1b[K", u"abc"},
        {"1K blanks up to and including the cursor", "abcdef\x1b[4D\x1b[1K", u"   def"},
        {"1K at the end empties the line", "abc\x1b[1K", u""},
        {"2K empties the line, the cursor stays", "abcdef\x1b[2Kx", u"      x"},
        {"unknown K mode is ignored", "abc\r\x1b[5K", u"abc"},
        {"C moves right, writing past the end pads", "ab\x1b[3Cx", u"ab   x"},
        {"C without writing adds nothing", "ab\x1b[3C", u"ab"},
        {"D moves left, stops at 0", "abc\x1b[D\x1b[DX\x1b[9DY", u"YXc"},
        {"G goes to a 1-based column", "abcdef\x1b[3GX\x1b[GY\x1b[0GZ", u"ZbXdef"},
        {"A keeps the column", "abc\ndef\x1b[AX", u"abcX\ndef"},
        {"A stops at the first line", "a\nb\x1b[9A\rX", u"X\nb"},
        {"B does not make lines", "a\nb\x1b[A\x1b[9B\rX", u"a\nX"},
        {"a 3-line block redrawn with 3A shows once",
         "head\n"
         "1/2\nx=1\nend\n\x1b[3A"
         "2/2\nx=22\nend\n",
         u"head\n2/2\nx=22\nend"},
        {"the redraw with single A steps",
         "p 10%\r\nrow a\x1b[K\nrow b\x1b[K\x1b[A\x1b[A\r"
         "p 90%\nrow c\x1b[K\nrow\x1b[K\n",
         u"p 90%\nrow c\nrow"},
        {"several parameters use the first", "a\nb\nc\x1b[1;5A\rX", u"a\nX\nc"},
        {"huge counts clamp", "a\nb\x1b[99999999999A\rX\x1b[99999999999D\x1b[1BY", u"X\nY"},
    };
    ExpectScreens(std::begin(cases), std::end(cases));
}

TEST(TerminalTextTest, OtherSequencesAreConsumedAndDropped) {
    const TScreenCase cases[] = {
        {"colours", "\x1b[1;31mred\x1b[0m \x1b[38:5:2mok\x1b[m", u"red ok"},
        {"erase display and cursor home", "ab\x1b[2J\x1b[Hc", u"abc"},
        {"private modes", "\x1b[?25la\x1b[?1049h\x1b[?25h", u"a"},
        {"private marker on a movement", "a\nb\x1b[?1Ac", u"a\nbc"},
        {"intermediate byte", "a\nb\x1b[1 Ac\x1b[0 q", u"a\nbc"},
        // Octal \033 for ESC where a hex digit follows.
        {"two-byte escapes", "\0337a\0338\x1b=b\x1b>\x1bMc\033c", u"abc"},
        {"escapes with intermediates", "\x1b(Ba\x1b#8b\x1b%Gc", u"abc"},
        {"OSC ended by BEL", "\x1b]0;lame: 50%\x07ok", u"ok"},
        {"OSC ended by ST", "\x1b]2;title\x1b\\ok", u"ok"},
        {"OSC cut by another sequence", "ab\r\x1b]0;t\x1b[Kc", u"c"},
        {"DCS and APC strings", "\x1bPq#0;1\x1b\\a\x1b_hidden\x1b\\b", u"ab"},
        {"a lone ESC takes the next byte only", "\x1bxyz", u"yz"},
        {"ESC before UTF-8 drops the ESC only", "\x1b\xc3\xa9t\xc3\xa9", u"été"},
        {"ESC ESC starts again", "\x1b\x1b[Kab", u"ab"},
        {"CAN abandons a sequence", "\x1b[12\x18x", u"x"},
        {"a control inside a sequence acts", "abc\x1b[\r2Kx", u"x"},
        {"an unfinished sequence ended by a byte that cannot belong to it", "\x1b[1\xc3\xa9", u"é"},
    };
    ExpectScreens(std::begin(cases), std::end(cases));
}

TEST(TerminalTextTest, InvalidUtf8ShowsAsReplacementCharacters) {
    const TScreenCase cases[] = {
        {"valid two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5",
         u"é€\U0001F3B5"},
        {"a code point takes one column", "\xf0\x9f\x8e\xb5\xc3\xa9\rXY", u"XY"},
        {"a stray byte", "a\xffz", u"a\uFFFDz"},
        {"lone continuation bytes, one each", "a\x80\xbfz", u"a\uFFFD\uFFFDz"},
        {"a truncated character is one", "a\xe2\x82z", u"a\uFFFDz"},
        {"truncated by a control", "\xe2\x82\n\xf0\x9f\r", u"\uFFFD\n\uFFFD"},
        {"truncated by a sequence", "a\xe2\x82\x1b[Db", u"ab"},
        {"overlong form", "\xc0\x80\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"C1 controls are dropped", "a\xc2\x85\xc2\x9bz", u"az"},
    };
    ExpectScreens(std::begin(cases), std::end(cases));
}

TEST(TerminalTextTest, AnySplitGivesTheSameScreenAsOneWrite) {
    const TScreenCase cases[] = {
        {"UTF-8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", u"é€\U0001F3B5"},
        {"CSI with parameters", "a\nbcdef\x1b[12;3A\rX\x1b[3GY\x1b[1;31mZ\x1b[K", u"X YZ\nbcdef"},
        {"OSC and escapes",
         "\x1b]0;t\xc3\xa9\x1b\\a\x1b(Bb\x1b"
         "7c",
         u"abc"},
        {"invalid UTF-8",
         "\xe2\x82"
         "a\xed\xa0\x80\xf0\x9f\x8e",
         u"\uFFFDa\uFFFD\uFFFD\uFFFD"},
    };
    for (const TScreenCase& c : cases) {
        const QString expected = QString::fromUtf16(c.expected);
        for (std::size_t split = 0; split <= c.input.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
            TTerminalText terminal;
            terminal.Write(c.input.substr(0, split));
            terminal.Write(c.input.substr(split));
            // A truncated character at the very end is still pending and not shown.
            EXPECT_EQ(terminal.Text(), expected);
        }
        SCOPED_TRACE(std::string(c.name) + ", one byte at a time");
        TTerminalText terminal;
        for (const char byte : c.input) {
            terminal.Write(std::string_view(&byte, 1));
        }
        EXPECT_EQ(terminal.Text(), expected);
    }
}

TEST(TerminalTextTest, TextLeavesOutOnlyAnEmptyLastLine) {
    const struct {
        std::string_view input;
        const char16_t* text;
        std::size_t lineCount;
    } cases[] = {
        {"", u"", 0},           {"a", u"a", 1},
        {"a\n", u"a", 1},       {"a\n\n", u"a\n", 2},
        {"\n", u"", 1},         {"a\nb", u"a\nb", 2},
        {"a\n\x1b[A", u"a", 1}, {"a\nb\x1b[A\x1b[B\x1b[2K", u"a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        TTerminalText terminal;
        terminal.Write(c.input);
        EXPECT_EQ(terminal.Text(), QString::fromUtf16(c.text));
        EXPECT_EQ(terminal.LineCount(), c.lineCount);
    }
}

TEST(TerminalTextTest, KeepsTheNewestLinesAndTheCursorFollows) {
    TTerminalText terminal(4);
    for (int i = 0; i < 10; ++i) {
        terminal.Write("line " + std::to_string(i) + "\n");
    }
    // The cursor's empty line after the last "\n" is one of the four.
    EXPECT_EQ(terminal.Text(), u"line 7\nline 8\nline 9"_s);
    EXPECT_EQ(terminal.LineCount(), 3u);

    // A block redrawn in place after the oldest lines went still lands on itself.
    terminal.Write(" 1/2\n[a]\x1b[K\n[b]\x1b[K\x1b[A\x1b[A\r");
    terminal.Write(" 2/2\n[c]\x1b[K\n[d]\x1b[K\x1b[A\x1b[A\r");
    EXPECT_EQ(terminal.Text(), u"line 9\n 2/2\n[c]\n[d]"_s);
    terminal.Write("\x1b[9A\rX");
    EXPECT_EQ(terminal.Text(), u"Xine 9\n 2/2\n[c]\n[d]"_s);

    EXPECT_EQ(terminal.LastLines(2), QStringList({u"[c]"_s, u"[d]"_s}));
    EXPECT_EQ(terminal.LastLines(9).size(), 4);
    EXPECT_TRUE(terminal.LastLines(0).isEmpty());
}

TEST(TerminalTextTest, OneLineNeverGrowsPastItsLimit) {
    const std::size_t limit = TTerminalText::MaxLineLength;
    TTerminalText terminal(1);
    const std::string endless(3 * limit, 'a');
    terminal.Write(endless);
    terminal.Write("\xc3\xa9\t\x1b[5C\x1b[99999G\xc3\xa9z");
    EXPECT_EQ(terminal.Text(), QString(qsizetype(limit), u'a'));
    terminal.Write("\rb\x1b[K\x1b[99999Cc\x1b[999999Gd");
    EXPECT_EQ(terminal.Text(), u"b"_s);
    terminal.Write("\n");
    terminal.Write(endless);
    EXPECT_EQ(terminal.LastLines(1).at(0).size(), qsizetype(limit));
}

TEST(TerminalTextTest, ChangedOnlyWhenTheScreenChanges) {
    const struct {
        std::string_view write;
        bool changed;
    } steps[] = {
        {"  1%|\n", true},
        {"\x1b[A\r", false},
        {"  1%|", false},
        {"\r  2%|", true},
        {"\x1b[K", false},
        {"\x1b[3D\x1b[K", true},
        {"\x1b]0;t\x07\x1b[1m", false},
        {"\xe2\x82", false},
        {"\xac", true},
    };
    TTerminalText terminal;
    EXPECT_FALSE(terminal.Changed());
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.write));
        terminal.Write(step.write);
        EXPECT_EQ(terminal.Changed(), step.changed);
        terminal.ClearChanged();
    }
    terminal.Clear();
    EXPECT_TRUE(terminal.Changed());
}

// Lines are numbered from the first written; a view redraws from the first line changed.
TEST(TerminalTextTest, TellsTheFirstLineChangedSinceItWasLastAsked) {
    const struct {
        const char* name;
        std::string_view before;
        std::string_view write;
        std::size_t firstChanged;
    } cases[] = {
        {"the last line rewritten", "a\nb\nc", "\rX", 2},
        {"a line above it", "a\nb\nc", "\x1b[2A\rY", 0},
        {"a line added after it", "a\nb\nc", "\nd", 2},
        // The empty line left by "\n" is not in Text() until a line follows it.
        {"an empty last line that now shows", "a\n", "\n", 1},
        {"a line erased", "a\nbc\nd", "\x1b[A\x1b[2K", 1},
        {"the lines kept moved on", "1\n2\n3\n", "4\n5\n6", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTerminalText terminal(4);
        terminal.Write(c.before);
        terminal.ClearChanged();
        terminal.Write(c.write);
        EXPECT_TRUE(terminal.Changed());
        EXPECT_EQ(terminal.FirstChangedLine(), c.firstChanged);
    }

    TTerminalText terminal(4);
    terminal.Write("1\n2\n3\n4\n5\n6");
    EXPECT_EQ(terminal.FirstLine(), 2U) << "two lines went from the top";
    EXPECT_EQ(terminal.TextFrom(0), terminal.Text());
    EXPECT_EQ(terminal.TextFrom(4), u"5\n6"_s);
    EXPECT_EQ(terminal.TextFrom(6), QString());
    terminal.Clear();
    EXPECT_EQ(terminal.FirstLine(), 0U);
    EXPECT_EQ(terminal.FirstChangedLine(), 0U) << "a view draws all of it anew";
}

TEST(TerminalTextTest, ClearForgetsTheScreenAndAnyHalfWrittenSequence) {
    const std::string_view pending[] = {"\x1b[", "\x1b]0;title", "\xe2\x82", "\x1b"};
    for (const std::string_view tail : pending) {
        SCOPED_TRACE(std::string(tail));
        TTerminalText terminal(3);
        terminal.Write("a\nb\nc\nd\x1b[A");
        terminal.Write(tail);
        terminal.Clear();
        EXPECT_EQ(terminal.LineCount(), 0u);
        terminal.Write("K\x07z\nnext");
        EXPECT_EQ(terminal.Text(), u"Kz\nnext"_s);
    }
}

// The end of a VBR run of the encoder with TERM=xterm, as read from its pipe: each update
// rewrites the progress line, the bit-rate histogram and the summary below it, then moves the
// cursor back up with ESC[A.
constexpr std::string_view EncoderRun =
    "\r   100/193    (52%)|    0:00/    0:00|    0:00/    0:00|   145.22x|    0:00 \n"
    " 32 [  0] \x1b[K\n"
    " 40 [  0] \x1b[K\n"
    " 48 [  0] \x1b[K\n"
    " 56 [  0] \x1b[K\n"
    " 64 [  0] \x1b[K\n"
    " 80 [ 38] ********************************************\x1b[K\n"
    " 96 [ 60] *********************************************************************\x1b[K\n"
    "112 [  1] **\x1b[K\n"
    "128 [  0] \x1b[K\n"
    "160 [  0] \x1b[K\n"
    "192 [  0] \x1b[K\n"
    "224 [  0] \x1b[K\n"
    "256 [  1] **\x1b[K\n"
    "320 [  0] \x1b[K\n"
    "---------------------------------------00:02-----------------------------------\x1b[K\n"
    "   kbps        MS  %     long switch short %\x1b[K\n"
    "   91.7      100.0        98.5   1.0   0.5\x1b[K"
    "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A"
    "\x1b[A\x1b[A"
    "\r   193/193   (100%)|    0:00/    0:00|    0:00/    0:00|   144.85x|    0:00 \n"
    " 32 [  0] \x1b[K\n"
    " 40 [  0] \x1b[K\n"
    " 48 [  0] \x1b[K\n"
    " 56 [  0] \x1b[K\n"
    " 64 [  2] **\x1b[K\n"
    " 80 [ 79] ****************************************************\x1b[K\n"
    " 96 [106] *********************************************************************\x1b[K\n"
    "112 [  4] ***\x1b[K\n"
    "128 [  1] *\x1b[K\n"
    "160 [  0] \x1b[K\n"
    "192 [  0] \x1b[K\n"
    "224 [  0] \x1b[K\n"
    "256 [  1] *\x1b[K\n"
    "320 [  0] \x1b[K\n"
    "-------------------------------------------------------------------------------\x1b[K\n"
    "   kbps        MS  %     long switch short %\x1b[K\n"
    "   90.4      100.0        98.4   1.0   0.5\x1b[K\n"
    "Writing LAME Tag...done\n"
    "ReplayGain: -11.8dB\n";

TEST(TerminalTextTest, AnEncoderRunShowsItsHistogramOnce) {
    TTerminalText whole;
    whole.Write(EncoderRun);
    const QString text = whole.Text();

    EXPECT_EQ(whole.LineCount(), 20u);
    EXPECT_EQ(text.count(u"kbps"_s), 1);
    EXPECT_EQ(text.count(u" 80 ["_s), 1);
    EXPECT_FALSE(text.contains(u"100/193"_s));
    EXPECT_FALSE(text.contains(u'\x1b'));
    EXPECT_EQ(whole.LastLines(20).at(0),
              u"   193/193   (100%)|    0:00/    0:00|    0:00/    0:00|   144.85x|    0:00 "_s);
    EXPECT_EQ(whole.LastLines(20).at(6),
              u" 80 [ 79] ****************************************************"_s);
    EXPECT_EQ(whole.LastLines(2),
              QStringList({u"Writing LAME Tag...done"_s, u"ReplayGain: -11.8dB"_s}));

    // Read from a pipe in small pieces, it comes out the same.
    TTerminalText pieces;
    for (std::size_t at = 0; at < EncoderRun.size(); at += 7) {
        pieces.Write(EncoderRun.substr(at, 7));
    }
    EXPECT_EQ(pieces.Text(), text);
}

}  // namespace
}  // namespace quaddle
