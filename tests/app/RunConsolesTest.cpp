#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <memory>
#include <vector>

#include "ConsolePane.h"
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

QString Title(int number, int count = 20) {
    return QStringLiteral("%1.wav - %2 of %3 - Quaddle")
        .arg(QChar(u'a' + number - 1))
        .arg(number)
        .arg(count);
}

QStringList PaneTitles(const TConsoleWindow& window) {
    QStringList titles;
    for (const TConsolePane* pane : window.PanesInSight()) {
        titles.append(pane->Title());
    }
    return titles;
}

class RunConsolesTest : public testing::Test {
protected:
    void TearDown() override { delete m_dropWindow; }

    // The console comes up for a run still going at its first update.
    bool WaitForShown() {
        return QTest::qWaitFor([this] { return Window() != nullptr && Window()->isVisible(); },
                               5000);
    }
    TConsoleWindow* Window() const { return Consoles.Window(); }

    QWidget* m_dropWindow = nullptr;
    TRunConsoles Consoles{[this] { return m_dropWindow; }};
};

TEST_F(RunConsolesTest, ARunStillGoingAtTheFirstUpdateBringsTheWindowUpWithoutTheFocus) {
    auto console = Consoles.Open(Title(1, 1), false);
    console->Append("lame a.wav a.mp3\n");
    ASSERT_EQ(TConsoleWindow::LiveCount(), 1);
    EXPECT_FALSE(Window()->isVisible()) << "no window work before the encoder runs";

    ASSERT_TRUE(WaitForShown());
    EXPECT_EQ(Window()->windowTitle(), Title(1, 1));
    EXPECT_TRUE(Window()->testAttribute(Qt::WA_ShowWithoutActivating));
    // Alone, the run has the window to itself, as a terminal: no header above its output.
    ASSERT_EQ(Window()->PanesInSight().size(), 1U);
    for (const QLabel* label : Window()->PanesInSight().front()->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->isVisible());
    }
    console->Finish();
}

TEST_F(RunConsolesTest, RunsThatEndWithinAnUpdateNeverBringTheWindowUp) {
    for (int run = 1; run <= 50; ++run) {
        auto console = Consoles.Open(Title(run, 50), false);
        RunEventLoop();
        console->Append("frame 1\rframe 2\n");
        console->Finish();
        Window()->Update();
    }
    EXPECT_FALSE(Window()->isVisible());
    // Nothing goes on: the window's updates have stopped, the program sleeps.
    EXPECT_FALSE(Window()->Updating());
}

TEST_F(RunConsolesTest, OneWindowIsKeptFromBatchToBatch) {
    auto first = Consoles.Open(Title(1, 1), false);
    ASSERT_TRUE(WaitForShown());
    TConsoleWindow* window = Window();
    first->Finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000))
        << "hidden once no run goes on";

    auto next = Consoles.Open(Title(1, 3), false);
    ASSERT_TRUE(WaitForShown());

    EXPECT_EQ(Window(), window);
    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);
    EXPECT_EQ(PaneTitles(*window), QStringList{QStringLiteral("a.wav - 1 of 3")});
    next->Finish();
}

TEST_F(RunConsolesTest, RunsSideBySideShareTheWindowAPaneEachReusedAsRunsEnd) {
    std::vector<std::unique_ptr<RunConsole>> runs;
    for (int run = 1; run <= 4; ++run) {
        runs.push_back(Consoles.Open(Title(run), false));
        runs.back()->Append("lame " + std::to_string(run) + "\n");
    }
    ASSERT_TRUE(WaitForShown());
    EXPECT_EQ(TConsoleWindow::LiveCount(), 1);
    EXPECT_EQ(PaneTitles(*Window()),
              (QStringList{QStringLiteral("a.wav - 1 of 20"), QStringLiteral("b.wav - 2 of 20"),
                           QStringLiteral("c.wav - 3 of 20"), QStringLiteral("d.wav - 4 of 20")}));
    // A window to a screen reader, named by its title; each pane's output is named for its run
    // and described by the run's command.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), Title(4));
    const TConsolePane& second = *Window()->PanesInSight()[1];
    auto* output = second.findChild<QPlainTextEdit*>();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(output);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("b.wav - 2 of 20"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("lame 2"));
    EXPECT_TRUE(second.findChild<QLabel*>()->isVisible()) << "several runs: each pane has a header";

    // The second run ends; the fifth takes its pane, and the window says how far the batch is.
    runs[1]->Finish();
    runs[1] = Consoles.Open(Title(5), false);
    Window()->Update();

    EXPECT_EQ(PaneTitles(*Window()),
              (QStringList{QStringLiteral("a.wav - 1 of 20"), QStringLiteral("e.wav - 5 of 20"),
                           QStringLiteral("c.wav - 3 of 20"), QStringLiteral("d.wav - 4 of 20")}));
    EXPECT_EQ(Window()->windowTitle(), Title(5));
    for (const auto& run : runs) {
        run->Finish();
    }
}

TEST_F(RunConsolesTest, PlacedWithinTheScreenBesideTheDropWindow) {
    m_dropWindow = new QWidget(nullptr, Qt::FramelessWindowHint);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    m_dropWindow->setGeometry(available.center().x(), available.center().y(), 119, 119);
    m_dropWindow->show();
    std::vector<std::unique_ptr<RunConsole>> runs;
    for (int run = 1; run <= 4; ++run) {
        runs.push_back(Consoles.Open(Title(run), false));
    }
    ASSERT_TRUE(WaitForShown());

    const QRect frame = Window()->frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << "past the screen's edge";
    EXPECT_FALSE(frame.intersects(m_dropWindow->frameGeometry())) << "over the drop window";
    // Sized from the font: a pane has room for lines of output, whatever the font's size.
    const TConsolePane& pane = *Window()->PanesInSight().front();
    const auto* output = pane.findChild<QPlainTextEdit*>();
    EXPECT_GE(output->height(), 3 * output->fontMetrics().lineSpacing());
    for (const auto& run : runs) {
        run->Finish();
    }
}

TEST_F(RunConsolesTest, EscapePutsTheWindowAwayForTheRunsGoingOn) {
    auto first = Consoles.Open(Title(1), false);
    ASSERT_TRUE(WaitForShown());

    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_FALSE(Window()->isVisible());
    first->Finish();
    auto second = Consoles.Open(Title(2), false);
    Window()->Update();
    EXPECT_FALSE(Window()->isVisible()) << "back while the batch still runs";
    second->Finish();
    Window()->Update();

    // The next batch brings it up again.
    auto next = Consoles.Open(Title(1, 1), false);
    EXPECT_TRUE(WaitForShown());
    next->Finish();
}

// A window that comes up closes the menu the user has open; the console waits until it is gone.
TEST_F(RunConsolesTest, AnOpenMenuIsNotClosedByTheConsoleComingUp) {
    QMenu menu;
    menu.addAction(QStringLiteral("Cancel"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    auto run = Consoles.Open(Title(1), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Window()->PanesInSight().front()->ClaimedForMs() >= 300; }, 5000));

    Window()->Update();
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_TRUE(menu.isVisible());

    menu.close();
    EXPECT_TRUE(WaitForShown()) << "the run still goes once the menu is gone";
    run->Finish();
}

TEST_F(RunConsolesTest, ARunsLastLinesAreThoseOnItsScreen) {
    auto console = Consoles.Open(Title(1, 1), false);
    ASSERT_TRUE(WaitForShown());
    std::string output;
    for (int line = 1; line <= 30; ++line) {
        output += "line " + std::to_string(line) + "\n";
    }
    console->Append(output + "progress 10%\rprogress 20%\x1b[K");

    // As a terminal shows them: the progress line redrawn in place.
    EXPECT_EQ(console->LastLines(3),
              (std::vector<std::string>{"line 29", "line 30", "progress 20%"}));
    console->Finish();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Window()->isVisible(); }, 5000))
        << "the console itself goes";
}

// A window given back is hidden at its next update; a later run that takes it again must show
// it, minimised when the option says so (a second nested drop during a run does this).
TEST_F(RunConsolesTest, AMinimisedWindowTakenAgainAfterItWasHiddenIsShown) {
    auto first = Consoles.Open(Title(1, 1), true);
    ASSERT_TRUE(WaitForShown());
    EXPECT_TRUE(Window()->isMinimized());
    first->Finish();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Window()->isVisible(); }, 5000));

    auto second = Consoles.Open(Title(1, 1), true);

    EXPECT_TRUE(WaitForShown()) << "the second run's console is not shown";
    EXPECT_TRUE(Window()->isMinimized());
    second->Finish();
}

}  // namespace
}  // namespace quaddle
