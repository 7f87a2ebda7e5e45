// Every dropped file accounted for, and a batch the user can follow: hand-overs that wait their
// turn, dropped folders, drops that convert nothing and say so, the console's title, the drop
// window's tooltip and the desktop notification at the end. The real program under Xvfb.

#include <signal.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "ProgramFixture.h"

namespace e2e {
namespace {

QStringList problemLines(const QStringList& trace) {
    QStringList problems = trace;
    problems.removeIf(
        [](const QString& l) { return !l.startsWith(Traced(quaddle::trace::kProblem)); });
    return problems;
}

using EveryFile = ProgramTest;

TEST_F(EveryFile, AHandOverWaitsUntilTheRunningBatchHasEnded) {
    useLoggingEncoder(Gate::Closed);
    QStringList album;
    QStringList names;
    for (int track = 1; track <= 6; ++track) {
        names << QStringLiteral("song%1.wav").arg(track);
        album << makeWav(names.back(), 1);
    }
    const QString later = makeWav(QStringLiteral("song30.wav"), 1);
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(album, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("song1.wav")));

    // As a file manager's "Open With" does while the batch runs.
    const ToolResult handOver = runProgramAgain({later});
    ASSERT_TRUE(handOver.ok()) << handOver.describe().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return traceLines().contains(QStringLiteral("hand-over waits: 1 files")); }, 60s));
    openGate();

    ASSERT_TRUE(waitForRuns(names + QStringList{QStringLiteral("song30.wav")}, 300s))
        << encoderLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(startedRuns(), names + QStringList{QStringLiteral("song30.wav")});
    EXPECT_TRUE(problemLines(traceLines()).isEmpty());
}

// Files handed over while a batch runs are still accounted for when the program is closed before
// their turn: the `quaddle FILE...` that handed them over has already ended with status 0.
TEST_F(EveryFile, AHandOverStillWaitingWhenTheProgramIsClosedIsAccountedFor) {
    useLoggingEncoder(Gate::Closed);
    const QString first = makeWav(QStringLiteral("first.wav"), 1);
    const QString later = makeWav(QStringLiteral("later.wav"), 1);
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({first}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("first.wav")));
    ASSERT_TRUE(runProgramAgain({later}).ok());
    ASSERT_TRUE(waitUntil(
        [&] { return traceLines().contains(QStringLiteral("hand-over waits: 1 files")); }, 60s));

    ::kill(program()->pid(), SIGTERM);
    ASSERT_TRUE(waitForProgramExit());
    openGate();

    const QStringList trace = traceLines();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [&](const QString& line) {
                                return line.startsWith(QStringLiteral("file ")) &&
                                       line.contains(QLatin1Char(' ') + later +
                                                     QStringLiteral(": "));
                            }))
        << "the handed-over file is accounted for nowhere:\n"
        << trace.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EveryFile, ADroppedFolderGivesItsAudioFilesInNaturalOrder) {
    useLoggingEncoder(Gate::Open);
    ASSERT_TRUE(QDir(work()).mkpath(QStringLiteral("album/cd2")));
    makeWav(QStringLiteral("album/track10.wav"), 1);
    makeWav(QStringLiteral("album/track2.wav"), 1);
    makeWav(QStringLiteral("album/cd2/bonus.wav"), 1);
    QFile cover(workFile(QStringLiteral("album/cover.jpg")));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.close();
    const auto window = startProgram();
    ASSERT_TRUE(window);

    ASSERT_TRUE(dropFiles({workFile(QStringLiteral("album"))}, *window));

    const QStringList expected{QStringLiteral("bonus.wav"), QStringLiteral("track2.wav"),
                               QStringLiteral("track10.wav")};
    ASSERT_TRUE(waitForRuns(expected)) << encoderLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(startedRuns(), expected);
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("album/cd2/bonus.mp3"))));
    EXPECT_TRUE(problemLines(traceLines()).isEmpty()) << "other files in a folder are passed over";
}

TEST_F(EveryFile, ADropWhoseFirstFileIsNoAudioConvertsNothingAndSaysSo) {
    useLoggingEncoder(Gate::Open);
    // What "select all" gives in name order.
    QFile cover(workFile(QStringLiteral("cover.jpg")));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.close();
    const QStringList drop{cover.fileName(), makeWav(QStringLiteral("track01.wav"), 1),
                           makeWav(QStringLiteral("track02.wav"), 1)};

    ASSERT_TRUE(startProgram(drop));

    ASSERT_TRUE(waitUntil([&] { return problemLines(traceLines()).size() == 3; }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    for (const QString& line : problemLines(traceLines())) {
        EXPECT_TRUE(
            line.endsWith(QStringLiteral(": The drop's first file, cover.jpg, is neither a "
                                         "WAV nor an MP3 file, so nothing in the drop was "
                                         "converted.")))
            << line.toStdString();
    }
    EXPECT_TRUE(
        x_.waitForWindow(nameIs(QStringLiteral("Quaddle - Batch Report: 3 not converted"))));
    EXPECT_TRUE(startedRuns().isEmpty());
}

using Following = ProgramTest;

TEST_F(Following, TheConsoleTheTooltipAndANotificationSayHowFarTheBatchIs) {
    const QString notified = home() + QStringLiteral("/notifications.log");
    ChildProcess service(QStringLiteral(QUADDLE_NOTIFICATION_SERVICE), {notified},
                         x_.clientEnvironment(home()));
    ASSERT_TRUE(
        waitUntil([&] { return service.standardOutput().contains(QStringLiteral("ready")); }, 60s))
        << service.standardError().toStdString();
    useLoggingEncoder(Gate::Closed);
    QFile text(workFile(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a recording\n");
    text.close();
    const QStringList drop{makeWav(QStringLiteral("a.wav"), 1), text.fileName(),
                           makeWav(QStringLiteral("c.wav"), 1)};
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(drop, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    // The console names the file and how far the batch is; the command is its first line.
    EXPECT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("a.wav - 1 of 3 - Quaddle"))));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("tooltip: Converting a.wav (1 of 3)")));
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("c.wav")}));
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s));
    EXPECT_TRUE(traceLines().contains(QStringLiteral("tooltip: Converting c.wav (3 of 3)")));

    // One notification sums the batch up, since it left a file unconverted, and says where the
    // results went.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(notified); }, 60s));
    QFile log(notified);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              QStringLiteral("1\tQuaddle\tQuaddle\t2 converted, 1 not converted\\nNext to the "
                             "sources: a.mp3 and 1 more\tdefault=Show Files|show-files=Show "
                             "Files|show-details=Show Details\n"));
}

}  // namespace
}  // namespace e2e
