#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "ConsoleWindow.h"
#include "FailuresWindow.h"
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
    TFailuresWindow Failures;
    TRunConsoles Consoles{[this]() -> TFailuresWindow& { return Failures; }};
};

TEST_F(RunConsolesTest, ARunsWindowIsShownOnlyOnceItsEncoderRuns) {
    auto console = Consoles.Open("/m/a.wav", QStringLiteral("lame a"), false);
    ASSERT_EQ(TConsoleWindow::LiveCount(), 1);
    EXPECT_FALSE(TheConsole()->isVisible()) << "no window work before the encoder starts";

    // The encoder runs; the window comes up at its next update.
    ASSERT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000));
    EXPECT_EQ(TheConsole()->windowTitle(), QStringLiteral("lame a"));
    EXPECT_TRUE(TheConsole()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(TheConsole()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    console->Finish(true, {});
}

TEST_F(RunConsolesTest, OneWindowServesABatchAndGoesWhenItEnds) {
    for (int run = 0; run < 50; ++run) {
        auto console = Consoles.Open("/m/a.wav", QStringLiteral("run %1").arg(run), run % 2 == 1);
        RunEventLoop();
        console->Append("frame 1\rframe 2\n");
        console->Finish(true, {});
    }
    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);

    Consoles.DeleteIdle();

    EXPECT_EQ(TConsoleWindow::LiveCount(), 0);
    EXPECT_EQ(Failures.EntryCount(), 0);
}

TEST_F(RunConsolesTest, ARunStillGoingKeepsItsWindowWhileANestedRunGetsAnother) {
    auto outer = Consoles.Open("/m/a.wav", QStringLiteral("outer"), false);
    RunEventLoop();
    auto nested = Consoles.Open("/m/b.wav", QStringLiteral("nested"), false);
    RunEventLoop();
    EXPECT_EQ(TConsoleWindow::LiveCount(), 2);
    nested->Finish(true, {});

    Consoles.DeleteIdle();

    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);
    outer->Append("still writing\n");
    outer->Finish(true, {});
    Consoles.DeleteIdle();
    EXPECT_EQ(TConsoleWindow::LiveCount(), 0);
}

TEST_F(RunConsolesTest, AFailedRunLeavesItsFileReasonAndLastLinesInTheFailuresWindow) {
    auto console = Consoles.Open("/m/a.wav", QStringLiteral("lame a"), false);
    ASSERT_TRUE(QTest::qWaitFor([] { return TheConsole()->isVisible(); }, 5000));
    std::string output;
    for (int line = 1; line <= 30; ++line) {
        output += "line " + std::to_string(line) + "\n";
    }
    console->Append(output + "progress 10%\rprogress 20%\x1b[K");
    console->Finish(false, "The encoder ended with status 1.");

    EXPECT_EQ(Failures.EntryCount(), 1);
    EXPECT_TRUE(Failures.isVisible());
    EXPECT_TRUE(Failures.testAttribute(Qt::WA_ShowWithoutActivating));
    const QString text = Failures.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("/m/a.wav\n    The encoder ended with status 1.\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("| line 30\n    | progress 20%")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("| line 1\n"))) << "only the last lines";
    EXPECT_TRUE(QTest::qWaitFor([] { return !TheConsole()->isVisible(); }, 5000))
        << "the console itself goes";
    Consoles.DeleteIdle();
}

}  // namespace
}  // namespace quaddle
