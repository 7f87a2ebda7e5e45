// The drop window end to end: the real program under Xvfb and openbox, files dragged onto it
// through real XDND, converted by the real lame.

#include <QFileInfo>

#include "ProgramFixture.h"

namespace e2e {
namespace {

// Traced each time a drop handler returns.
const QString kBatchEnded = Traced(quaddle::trace::kBatchEnded);

// ---- Conversions ----

struct ConversionCase {
    const char* name;
    QStringList drop;     // made in the work folder (by their extension) and dropped in this order
    QStringList runs;     // inputs of the encoder runs expected, in this order
    QStringList outputs;  // files expected to be made
    bool decode;          // whether the runs decode
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class Conversion : public ProgramTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(Conversion, ConvertsTheDropOneFileAfterAnotherInDropOrder) {
    const ConversionCase& c = GetParam();
    useLoggingEncoder(Gate::Open);
    QStringList paths;
    for (const QString& name : c.drop) {
        paths.append(name.endsWith(QStringLiteral(".wav")) ? makeWav(name) : makeMp3(name));
    }
    const auto window = startProgram();
    ASSERT_TRUE(window) << "no window";

    ASSERT_TRUE(dropFiles(paths, *window));

    ASSERT_TRUE(waitForRuns(c.runs)) << encoderLog().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitForLook(Traced(quaddle::trace::kIdle), static_cast<int>(c.runs.size())));
    // Each run starts only after the one before it has ended, and files of the other kind than
    // the first are left alone.
    QStringList expectedLog;
    for (const QString& name : c.runs) {
        expectedLog << QStringLiteral("start ") + name << QStringLiteral("end ") + name;
    }
    QStringList log;
    for (const QString& line : encoderLog()) {
        log << line.section(QLatin1Char(' '), 0, 1);
        if (line.startsWith(QStringLiteral("start "))) {
            EXPECT_EQ(line.contains(QStringLiteral(" --decode ")), c.decode) << line.toStdString();
        }
    }
    EXPECT_EQ(log, expectedLog);
    for (const QString& output : c.outputs) {
        EXPECT_TRUE(nonEmptyFile(workFile(output))) << output.toStdString();
    }
    // The dropped files are still there: nothing is trashed unless asked for.
    for (const QString& path : paths) {
        EXPECT_TRUE(nonEmptyFile(path)) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Conversion,
    ::testing::Values(
        ConversionCase{"WavToMp3",
                       {QStringLiteral("c.wav"), QStringLiteral("a.wav"), QStringLiteral("b.wav")},
                       {QStringLiteral("c.wav"), QStringLiteral("a.wav"), QStringLiteral("b.wav")},
                       {QStringLiteral("c.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3")},
                       false},
        ConversionCase{"Mp3ToWav",
                       {QStringLiteral("b.mp3"), QStringLiteral("a.mp3")},
                       {QStringLiteral("b.mp3"), QStringLiteral("a.mp3")},
                       {QStringLiteral("b.wav"), QStringLiteral("a.wav")},
                       true},
        // Later files are converted as the first file's kind; one whose output would be itself
        // is skipped.
        ConversionCase{"MixedFollowsTheFirstWav",
                       {QStringLiteral("a.wav"), QStringLiteral("b.mp3"), QStringLiteral("c.wav")},
                       {QStringLiteral("a.wav"), QStringLiteral("c.wav")},
                       {QStringLiteral("a.mp3"), QStringLiteral("c.mp3")},
                       false},
        ConversionCase{"MixedFollowsTheFirstMp3",
                       {QStringLiteral("b.mp3"), QStringLiteral("a.wav"), QStringLiteral("d.mp3")},
                       {QStringLiteral("b.mp3"), QStringLiteral("d.mp3")},
                       {QStringLiteral("b.wav"), QStringLiteral("d.wav")},
                       true}),
    [](const ::testing::TestParamInfo<ConversionCase>& p) { return p.param.name; });

// ---- The look while converting ----

using DropWindow = ProgramTest;

TEST_F(DropWindow, PictureBlinksDuringARunAndTheIdleLookReturns) {
    useLoggingEncoder(Gate::Closed);
    const QString wav = makeWav(QStringLiteral("a.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    // Held at its start, the run lasts as long as it takes to see the picture go and come back.
    ASSERT_TRUE(waitForLook(Traced(quaddle::trace::kBlinkShown), 2))
        << lookChanges().join(QLatin1Char(',')).toStdString();
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav")}));
    // The drop handler has returned: the batch is over.
    ASSERT_TRUE(waitUntil([&] { return traceLines().contains(kBatchEnded); }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();

    // The blinking stopped with the run: "idle" is the last change of the look.
    const QStringList look = lookChanges();
    ASSERT_GE(look.size(), 6);
    EXPECT_EQ(look.front(), Traced(quaddle::trace::kBusy));
    EXPECT_EQ(look.back(), Traced(quaddle::trace::kIdle));
    for (qsizetype i = 1; i + 1 < look.size(); ++i) {
        EXPECT_EQ(look[i], i % 2 == 1 ? Traced(quaddle::trace::kBlinkHidden)
                                      : Traced(quaddle::trace::kBlinkShown))
            << "change " << i;
    }
}

// ---- Stay on top ----

struct StayOnTopCase {
    const char* name;
    QStringList options;
    bool above;
};

void PrintTo(const StayOnTopCase& c, std::ostream* os) {
    *os << c.name;
}

class StayOnTop : public ProgramTest, public ::testing::WithParamInterface<StayOnTopCase> {};

TEST_P(StayOnTop, WindowIsAboveOthersOnlyWhenTheOptionIsOn) {
    if (!GetParam().options.isEmpty()) {
        writeIni(GetParam().options);
    }
    const auto window = startProgram();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->geometry, kDefaultGeometry);
    EXPECT_EQ(window->name, QStringLiteral("Quaddle"));

    const auto isAbove = [&] {
        return x_.netWmState(window->id).contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    };
    if (GetParam().above) {
        EXPECT_TRUE(waitUntil(isAbove, 30s));
    } else {
        // Once the program has painted, it has sent everything its start asks of the window
        // manager; once the window manager has answered a request made after that, it has
        // handled all of it. A wrong "above" would be there by then.
        ASSERT_TRUE(waitUntil(
            [&] { return traceLines().contains(Traced(quaddle::trace::kPainted)); }, 60s));
        ASSERT_TRUE(x_.waitForWindowManager());
        EXPECT_FALSE(isAbove()) << x_.netWmState(window->id).join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, StayOnTop,
    ::testing::Values(StayOnTopCase{"NoSettingsFile", {}, true},
                      StayOnTopCase{"StayOnTopOff", {QStringLiteral("StayOnTop=0")}, false}),
    [](const ::testing::TestParamInfo<StayOnTopCase>& p) { return p.param.name; });

// ---- Moving and ending ----

TEST_F(DropWindow, LeftDragMovesTheWindowAndTheDoubleClickSavesItsPlace) {
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->geometry, kDefaultGeometry);
    const QPoint offset(150, 100);
    // Pressed on the picture; the pressed point stays under the pointer.
    const QPoint pressed = window->geometry.topLeft() + QPoint(50, 50);
    x_.drag(pressed, pressed + offset);

    const QRect moved = kDefaultGeometry.translated(offset);
    EXPECT_TRUE(waitUntil([&] { return x_.geometry(window->id) == moved; }, 30s))
        << "at " << x_.geometry(window->id).x() << "," << x_.geometry(window->id).y();

    x_.doubleClick(moved.center());
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);
    EXPECT_EQ(iniValue(QStringLiteral("Left")), QString::number(moved.x()));
    EXPECT_EQ(iniValue(QStringLiteral("Top")), QString::number(moved.y()));
}

// ---- While a batch runs ----

TEST_F(DropWindow, DropDuringARunningBatchRunsTheNestedBatchAndEndsTheFirst) {
    useLoggingEncoder(Gate::Closed);
    const QString a = makeWav(QStringLiteral("a.wav"));
    const QString b = makeWav(QStringLiteral("b.wav"));
    const QString c = makeWav(QStringLiteral("c.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);

    ASSERT_TRUE(dropFiles({a, b}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));
    // a.wav's run is held: the second drop is handled while the first batch waits for it.
    ASSERT_TRUE(dropFiles({c}, *window, {640, 600}));
    ASSERT_TRUE(waitForStart(QStringLiteral("c.wav")));
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("c.wav")}));

    // Both drop handlers have returned, the nested one first: no run starts after that.
    ASSERT_TRUE(waitUntil([&] { return traceLines().count(kBatchEnded) >= 2; }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    // The first batch's list was replaced: it ended after its file, and b.wav was never started.
    EXPECT_EQ(startedRuns(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("c.wav")}));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("a.mp3"))));
    EXPECT_TRUE(nonEmptyFile(workFile(QStringLiteral("c.mp3"))));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("b.mp3"))));
    EXPECT_EQ(lastLook(), Traced(quaddle::trace::kIdle));
    // The file it left is listed, with why.
    EXPECT_TRUE(traceLines().contains(Traced(quaddle::trace::kProblem) + b +
                                      QStringLiteral(": A later drop replaced the batch before "
                                                     "this file.")))
        << traceLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DropWindow, QuittingDuringARunLeavesTheEncoderToFinishItsFile) {
    useLoggingEncoder(Gate::Closed);
    const QString wav = makeWav(QStringLiteral("long.wav"), 30);
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("long.wav")));

    x_.doubleClick(window->geometry.center());
    ASSERT_TRUE(waitForProgramExit());
    EXPECT_EQ(program()->exitStatus(), 0);
    EXPECT_TRUE(iniValue(QStringLiteral("Left")).has_value()) << "options not saved at exit";
    ASSERT_TRUE(succeededRuns().isEmpty()) << "the run ended before the program did";

    // The encoder outlives the program, and its output is whole.
    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("long.wav")}, 180s))
        << encoderLog().join(QLatin1Char('\n')).toStdString();
    EXPECT_NEAR(audioSeconds(workFile(QStringLiteral("long.mp3"))), 30.0, 0.5);
}

// ---- The encoder console ----

struct ConsoleCase {
    const char* name;
    QStringList options;
    WmState state;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
    *os << c.name;
}

class EncoderConsole : public ProgramTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(EncoderConsole, ShowsEachRunTitledWithItsFileAndClosesWhenItSucceeds) {
    useLoggingEncoder(Gate::Closed, GetParam().options);
    const QString wav = makeWav(QStringLiteral("a.wav"));
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles({wav}, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    // Titled with the file's name and how far the batch is.
    const auto console = x_.waitForWindow(nameIs(QStringLiteral("a.wav - 1 of 1 - Quaddle")));
    ASSERT_TRUE(console) << "no console window";
    EXPECT_TRUE(waitUntil([&] { return x_.wmState(console->id) == GetParam().state; }, 30s));
    if (GetParam().state == WmState::Iconic) {
        EXPECT_TRUE(x_.netWmState(console->id).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
    }

    openGate();
    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav")}));
    EXPECT_TRUE(x_.waitForNoWindow(nameIs(QStringLiteral("a.wav - 1 of 1 - Quaddle"))));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EncoderConsole,
    ::testing::Values(ConsoleCase{"Shown", {}, WmState::Normal},
                      ConsoleCase{"Minimized", {QStringLiteral("Minimize=1")}, WmState::Iconic}),
    [](const ::testing::TestParamInfo<ConsoleCase>& p) { return p.param.name; });

}  // namespace
}  // namespace e2e
