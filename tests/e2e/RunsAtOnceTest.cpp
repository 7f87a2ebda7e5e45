// Several encoders at once ("Runs at Once" 2) on a real drop: each run with a pane of the console,
// files started in drop order as runs end, each source trashed after its own verified success,
// Cancel and Exit with two runs going.

#include <QFileInfo>

#include "ProgramFixture.h"

namespace e2e {
namespace {

const QString kQuestion = QStringLiteral("Warning - Source Files Will Be Deleted");

QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

class RunsAtOnce : public ProgramTest {
protected:
    // Starts the program with two runs at once, drops a.wav, b.wav and c.wav and waits until
    // the first two are held at their start.
    std::optional<Window> DropThreeWithTwoRunning(const QStringList& moreOptions = {}) {
        useLoggingEncoder(Gate::Closed, QStringList{QStringLiteral("RunsAtOnce=2")} + moreOptions);
        files_ = {makeWav(QStringLiteral("a.wav"), 1), makeWav(QStringLiteral("b.wav"), 1),
                  makeWav(QStringLiteral("c.wav"), 1)};
        const auto window = startProgram();
        if (!window || !dropFiles(files_, *window)) {
            ADD_FAILURE() << "no window or no drop";
            return std::nullopt;
        }
        if (moreOptions.contains(QStringLiteral("DeleteSource=1"))) {
            if (!x_.waitForWindow(nameIs(kQuestion))) {
                ADD_FAILURE() << "no question at the drop";
                return std::nullopt;
            }
            x_.keys({QStringLiteral("alt+n")});
        }
        if (!waitForStart(QStringLiteral("a.wav")) || !waitForStart(QStringLiteral("b.wav"))) {
            ADD_FAILURE() << encoderLog().join(QLatin1Char('\n')).toStdString();
            return std::nullopt;
        }
        return window;
    }

    QStringList files_;
};

TEST_F(RunsAtOnce, TwoRunSideBySideAndEachSourceGoesAfterItsOwnSuccess) {
    const auto window = DropThreeWithTwoRunning({QStringLiteral("DeleteSource=1")});
    ASSERT_TRUE(window);

    // Both held at their start, each in a pane of the one console, numbered in the order the
    // program started them (the two encoders may write their own first lines the other way
    // round); the window is titled with the later one. The third waits for a slot.
    EXPECT_TRUE(waitUntil(
        [&] {
            return traceLines().contains(Traced(quaddle::trace::kConsoleShown) +
                                         QStringLiteral("a.wav - 1 of 3 | b.wav - 2 of 3"));
        },
        60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("b.wav - 2 of 3 - Quaddle"))));
    EXPECT_EQ(Sorted(startedRuns()),
              (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    openGate();

    ASSERT_TRUE(
        waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}));
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s));
    const QStringList started = startedRuns();
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started.back(), QStringLiteral("c.wav")) << "the third starts once a slot is free";
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        EXPECT_TRUE(nonEmptyFile(workFile(name + QStringLiteral(".mp3")))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(workFile(name + QStringLiteral(".wav"))));
        EXPECT_TRUE(nonEmptyFile(trashFiles() + QLatin1Char('/') + name + QStringLiteral(".wav")))
            << "trashed after its own success";
    }
}

TEST_F(RunsAtOnce, CancelLetsTheRunningOnesFinishAndStartsNothingMore) {
    const auto window = DropThreeWithTwoRunning();
    ASSERT_TRUE(window);
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("b.wav - 2 of 3 - Quaddle"))));

    ASSERT_TRUE(openMenu(*window));
    x_.keys({QStringLiteral("Down"), QStringLiteral("Return")});  // Cancel
    ASSERT_TRUE(waitForMenuClosed(*window));
    openGate();

    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s));
    EXPECT_EQ(Sorted(startedRuns()),
              (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("b.mp3"))));
    EXPECT_TRUE(traceLines().contains(Traced(quaddle::trace::kProblem) + files_[2] +
                                      QStringLiteral(": Cancel ended the batch before this file.")))
        << traceLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RunsAtOnce, ExitLeavesBothEncodersToFinishTheirFiles) {
    const auto window = DropThreeWithTwoRunning();
    ASSERT_TRUE(window);

    x_.doubleClick(window->geometry.center());
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);
    ASSERT_TRUE(succeededRuns().isEmpty()) << "the runs ended before the program did";

    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}, 180s))
        << encoderLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_NEAR(audioSeconds(workFile(QStringLiteral("a.mp3"))), 1.0, 0.2);
    EXPECT_NEAR(audioSeconds(workFile(QStringLiteral("b.mp3"))), 1.0, 0.2);
    EXPECT_FALSE(startedRuns().contains(QStringLiteral("c.wav")));
}

}  // namespace
}  // namespace e2e
