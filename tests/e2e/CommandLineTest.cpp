// The program's command line and the one drop window of a session, end to end.

#include "ProgramFixture.h"

namespace e2e {
namespace {

using CommandLine = ProgramTest;

TEST_F(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    QProcessEnvironment env = programEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const QString program = QStringLiteral(QUADDLE_EXECUTABLE);

    const ToolResult version = runTool(program, {QStringLiteral("--version")}, env);
    EXPECT_TRUE(version.ok()) << version.describe().toStdString();
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("Quaddle ") + QStringLiteral(QUADDLE_VERSION));

    const ToolResult help = runTool(program, {QStringLiteral("--help")}, env);
    EXPECT_TRUE(help.ok()) << help.describe().toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("[FILE...]"))) << help.out.toStdString();

    // Without any display the window cannot exist: one clear line, no abort.
    const ToolResult none = runTool(program, {}, env);
    EXPECT_EQ(none.exitStatus, 1) << none.describe().toStdString();
    EXPECT_EQ(none.err.count(QLatin1Char('\n')), 1) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains(QStringLiteral("cannot reach an X display")));
}

TEST_F(CommandLine, FilesNamedAtTheStartAreOneDropInTheirOrder) {
    useLoggingEncoder(Gate::Open);
    const QString b = makeWav(QStringLiteral("b.wav"), 1);
    const QString a = makeWav(QStringLiteral("a.wav"), 1);

    ASSERT_TRUE(startProgram({b, a}));

    ASSERT_TRUE(waitForRuns({QStringLiteral("b.wav"), QStringLiteral("a.wav")}));
    EXPECT_EQ(startedRuns(), (QStringList{QStringLiteral("b.wav"), QStringLiteral("a.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("b.mp3"))));
}

TEST_F(CommandLine, ASecondStartHandsItsFilesToTheRunningWindowAndEnds) {
    useLoggingEncoder(Gate::Open);
    const QString a = makeWav(QStringLiteral("a.wav"), 1);
    ASSERT_TRUE(startProgram());

    const ToolResult second = runProgramAgain({a});

    EXPECT_TRUE(second.ok()) << second.describe().toStdString();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    // Still the one drop window, and the first program still runs.
    int dropWindows = 0;
    for (const Window& w : x_.windows()) {
        dropWindows += w.name == QStringLiteral("Quaddle") && x_.isShown(w, Shown::Managed) ? 1 : 0;
    }
    EXPECT_EQ(dropWindows, 1);
    EXPECT_TRUE(program()->running());
}

}  // namespace
}  // namespace e2e
