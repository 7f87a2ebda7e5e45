#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "ConsoleWindow.h"
#include "RunConsoles.h"

namespace quaddle {
namespace {

// Lets queued calls run, as the event loop that waits for an encoder does.
void RunEventLoop() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

TConsoleWindow* TheConsole() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* console = qobject_cast<TConsoleWindow*>(widget)) {
            return console;
        }
    }
    return nullptr;
}

class RunConsolesTest : public testing::Test {
protected:
    TRunConsoles Consoles;
};

TEST_F(RunConsolesTest, ARunsWindowIsShownOnlyOnceItsEncoderRuns) {
    auto console = Consoles.Open(QStringLiteral("lame a"), false);
    ASSERT_EQ(TConsoleWindow::LiveCount(), 1);
    EXPECT_FALSE(TheConsole()->isVisible()) << "no window work before the encoder starts";

    // The encoder runs; the window comes up at its next update.
    ASSERT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000));
    EXPECT_EQ(TheConsole()->windowTitle(), QStringLiteral("lame a"));
    EXPECT_TRUE(TheConsole()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(TheConsole()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    console->Finish();
}

TEST_F(RunConsolesTest, OneWindowServesABatchAndGoesWhenItEnds) {
    for (int run = 0; run < 50; ++run) {
        auto console = Consoles.Open(QStringLiteral("run %1").arg(run), run % 2 == 1);
        RunEventLoop();
        console->Append("frame 1\rframe 2\n");
        console->Finish();
    }
    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);

    Consoles.DeleteIdle();

    EXPECT_EQ(TConsoleWindow::LiveCount(), 0);
}

TEST_F(RunConsolesTest, ARunStillGoingKeepsItsWindowWhileANestedRunGetsAnother) {
    auto outer = Consoles.Open(QStringLiteral("outer"), false);
    RunEventLoop();
    auto nested = Consoles.Open(QStringLiteral("nested"), false);
    RunEventLoop();
    EXPECT_EQ(TConsoleWindow::LiveCount(), 2);
    nested->Finish();

    Consoles.DeleteIdle();

    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);
    outer->Append("still writing\n");
    outer->Finish();
    Consoles.DeleteIdle();
    EXPECT_EQ(TConsoleWindow::LiveCount(), 0);
}

TEST_F(RunConsolesTest, ARunsLastLinesAreThoseOnItsScreen) {
    auto console = Consoles.Open(QStringLiteral("lame a"), false);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000));
    std::string output;
    for (int line = 1; line <= 30; ++line) {
        output += "line " + std::to_string(line) + "\n";
    }
    console->Append(output + "progress 10%\rprogress 20%\x1b[K");

    // As a terminal shows them: the progress line redrawn in place.
    EXPECT_EQ(console->LastLines(3),
              (std::vector<std::string>{"line 29", "line 30", "progress 20%"}));
    console->Finish();
    EXPECT_TRUE(QTest::qWaitFor([] { return !TheConsole()->isVisible(); }, 5000))
        << "the console itself goes";
    Consoles.DeleteIdle();
}

// With the consoles minimised, a window given back is hidden at its next update; a later run
// that takes it again must show it (a second nested drop during a run does this).
TEST_F(RunConsolesTest, AMinimisedWindowTakenAgainAfterItWasHiddenIsShown) {
    auto first = Consoles.Open(QStringLiteral("first"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000));
    first->Finish();
    ASSERT_TRUE(QTest::qWaitFor([] { return !TheConsole()->isVisible(); }, 5000));

    auto second = Consoles.Open(QStringLiteral("second"), true);

    EXPECT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000))
        << "the second run's console is not shown";
    second->Finish();
    Consoles.DeleteIdle();
}

}  // namespace
}  // namespace quaddle
