#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <string>
#include <string_view>
#include <vector>

#include "ConsolePane.h"

namespace quaddle {
namespace {

std::string Lines(int from, int to) {
    std::string text;
    for (int line = from; line <= to; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    return text;
}

// lame's progress line and a histogram below it, redrawn in place with the cursor moved up.
std::string Progress(int percent) {
    const std::string bar(static_cast<std::size_t>(percent / 2), '*');
    return "\r  " + std::to_string(percent) + "%|\n 80 [" + std::to_string(percent) + "] " + bar +
           "\x1b[K\n---\x1b[K\x1b[A\x1b[A";
}

struct DrawCase {
    const char* name;
    std::vector<std::string> writes;  // drawn after each
};

void PrintTo(const DrawCase& c, std::ostream* out) {
    *out << c.name;
}

class PaneDrawing : public testing::TestWithParam<DrawCase> {};

// However the output changed, the pane shows what the screen holds after each redraw, though it
// draws only the lines that changed.
TEST_P(PaneDrawing, ShowsTheScreenAfterEachRedraw) {
    TConsolePane pane;
    pane.Claim(QStringLiteral("a.wav - 1 of 1"));
    int step = 0;
    for (const std::string& write : GetParam().writes) {
        SCOPED_TRACE(step++);
        pane.AppendOutput(write);
        pane.Redraw();
        ASSERT_EQ(pane.DrawnText().toStdString(), pane.ScreenText().toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PaneDrawing,
    testing::Values(DrawCase{"ProgressRedrawnInPlace",
                             {"lame a.wav a.mp3\n", "Encoding\n", Progress(10), Progress(50),
                              Progress(100), "\n\n\nWriting LAME Tag...done\n"}},
                    // An empty last line is left out of the screen's text until a line follows it.
                    DrawCase{"EmptyLinesAtTheEnd",
                             {"a\n", "\n", "\n", "b", "\x1b[2K", "\x1b[A\rc\n"}},
                    DrawCase{"AnOlderLineRewritten", {Lines(1, 5), "\x1b[4A\rX", "\x1b[9B\n"}},
                    // Past the lines kept, the oldest go from the top of the view too.
                    DrawCase{"FloodPastTheLinesKept",
                             {Lines(1, 1500), Lines(1501, 2600), "\x1b[3A\rY", Lines(2601, 2605),
                              "\rZ", Lines(2606, 9000)}}),
    [](const testing::TestParamInfo<DrawCase>& p) { return std::string(p.param.name); });

TEST(ConsolePaneTest, AProgressUpdateRedrawsOnlyTheLinesItChanged) {
    TConsolePane pane;
    pane.Claim(QStringLiteral("a.wav - 1 of 1"));
    pane.AppendOutput(Lines(1, 40) + Progress(10));
    pane.Redraw();
    QTextDocument* document = pane.findChild<QPlainTextEdit*>()->document();
    // The end of the line above the progress line: nothing before it may be drawn again.
    const QTextBlock above = document->findBlockByNumber(39);
    const int aboveEnd = above.position() + above.length() - 1;
    int firstChanged = -1;
    QObject::connect(document, &QTextDocument::contentsChange, [&](int position, int, int) {
        firstChanged = firstChanged < 0 ? position : std::min(firstChanged, position);
    });

    pane.AppendOutput(Progress(20));
    pane.Redraw();

    EXPECT_GE(firstChanged, aboveEnd) << "the lines above the progress line were drawn again";
    EXPECT_EQ(pane.DrawnText().toStdString(), pane.ScreenText().toStdString());
}

TEST(ConsolePaneTest, TheFirstLineIsTheRunsCommandAndNamesItsOutput) {
    TConsolePane pane;
    pane.Claim(QStringLiteral("a.wav - 3 of 20"));
    pane.AppendOutput("lame --alt-preset fast standard /w/a");
    EXPECT_TRUE(pane.Command().isEmpty()) << "taken only once the line is whole";
    pane.AppendOutput(".wav /w/a.mp3\nLAME 3.100\n");

    EXPECT_EQ(pane.Command(), QStringLiteral("lame --alt-preset fast standard /w/a.wav /w/a.mp3"));
    const auto* view = pane.findChild<QPlainTextEdit*>();
    EXPECT_EQ(view->accessibleName(), QStringLiteral("a.wav - 3 of 20"));
    EXPECT_EQ(view->accessibleDescription(), pane.Command());

    // The next run's pane starts without the last one's command.
    pane.Release();
    pane.Claim(QStringLiteral("b.wav - 4 of 20"));
    EXPECT_TRUE(pane.Command().isEmpty());
    EXPECT_EQ(view->accessibleName(), QStringLiteral("b.wav - 4 of 20"));
}

}  // namespace
}  // namespace quaddle
