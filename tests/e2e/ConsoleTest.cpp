// The encoder console end to end: real lame, the real window under Xvfb and openbox.

#include <QFileInfo>

#include <algorithm>

#include "Accessibility.h"
#include "ProgramFixture.h"

namespace e2e {
namespace {

// The window the window manager has given the focus, as xprop shows its id ("0x1a00003").
QString activeWindow(const XSession& x) {
    const ToolResult r = x.tool(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const qsizetype hash = r.out.indexOf(QStringLiteral("# "));
    return hash < 0 ? QString() : r.out.mid(hash + 2).trimmed().section(QLatin1Char(','), 0, 0);
}

// xwininfo and xprop write window ids with or without leading zeros.
bool sameWindow(const QString& a, const QString& b) {
    bool okA = false;
    bool okB = false;
    return a.toULongLong(&okA, 16) == b.toULongLong(&okB, 16) && okA && okB;
}

class Console : public ProgramTest {
protected:
    // Drops the files and returns once the drop has been handled, batch and all.
    void dropAndWait(const QStringList& files) {
        const auto window = startProgram();
        ASSERT_TRUE(window) << "no window";
        ASSERT_TRUE(dropFiles(files, *window));
        ASSERT_TRUE(waitUntil(
            [&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 300s))
            << traceLines().join(QLatin1Char('\n')).toStdString();
    }

    // The text of each run's console when it ended, in run order.
    QStringList consoleTexts() const {
        QStringList texts;
        const QString prefix = Traced(quaddle::trace::kConsoleText);
        for (const QString& line : traceLines()) {
            if (line.startsWith(prefix)) {
                texts
                    << line.mid(prefix.size()).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            }
        }
        return texts;
    }
};

TEST_F(Console, OneWindowIsKeptFromBatchToBatchAndNoneIsLeftOnScreen) {
    useLoggingEncoder(Gate::Open);
    const auto window = startProgram();
    ASSERT_TRUE(window) << "no window";
    for (const QString& batch : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QStringList files{makeWav(batch + QStringLiteral("1.wav"), 1),
                                makeWav(batch + QStringLiteral("2.wav"), 1),
                                makeWav(batch + QStringLiteral("3.wav"), 1)};
        const qsizetype ended = traceLines().count(Traced(quaddle::trace::kBatchEnded));
        ASSERT_TRUE(dropFiles(files, *window));
        ASSERT_TRUE(waitUntil(
            [&] { return traceLines().count(Traced(quaddle::trace::kBatchEnded)) > ended; }, 300s))
            << traceLines().join(QLatin1Char('\n')).toStdString();
    }

    EXPECT_EQ(succeededRuns().size(), 6);
    const QStringList trace = traceLines();
    const qsizetype end = trace.lastIndexOf(Traced(quaddle::trace::kBatchEnded));
    ASSERT_GT(end, 0);
    EXPECT_EQ(trace[end - 1], QStringLiteral("console windows alive: 1"));
    EXPECT_TRUE(x_.waitForNoWindow(nameContains(QStringLiteral(".wav"))));
}

// The frame the window manager draws around a client window, from _NET_FRAME_EXTENTS.
QRect frameOf(const XSession& x, const Window& window) {
    const ToolResult r = x.tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id,
                                                          QStringLiteral("_NET_FRAME_EXTENTS")});
    const QStringList extents = r.out.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    const QRect client = x.geometry(window.id);
    if (extents.size() != 4) {
        return client;
    }
    return client.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(),
                           extents[1].trimmed().toInt(), extents[3].trimmed().toInt());
}

QRect rootGeometry(const XSession& x) {
    const ToolResult r = x.tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
    auto value = [&r](const QString& label) {
        return r.out.section(label + QLatin1Char(':'), 1).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    return {0, 0, value(QStringLiteral("Width")), value(QStringLiteral("Height"))};
}

TEST_F(Console, FourRunsAtOnceShareOneWindowBesideTheDropWindowThatEscapePutsAway) {
    useLoggingEncoder(Gate::Closed, {QStringLiteral("RunsAtOnce=4")});
    QStringList files;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        files << makeWav(QLatin1String(name) + QStringLiteral(".wav"), 5);
    }
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(files, *window));

    // The four runs held at their start, a pane each, in the order they started.
    const QString shown = Traced(quaddle::trace::kConsoleShown) +
                          QStringLiteral(
                              "a.wav - 1 of 8 | b.wav - 2 of 8 | c.wav - 3 of 8 | "
                              "d.wav - 4 of 8");
    ASSERT_TRUE(waitUntil([&] { return traceLines().contains(shown); }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    const auto console = x_.waitForWindow(nameIs(QStringLiteral("d.wav - 4 of 8 - Quaddle")));
    ASSERT_TRUE(console);
    int consoles = 0;
    for (const Window& w : x_.windows()) {
        consoles += w.name.endsWith(QStringLiteral(" - Quaddle")) && x_.isShown(w, Shown::Managed);
    }
    EXPECT_EQ(consoles, 1) << "one window for the four runs";
    // Within the screen, frame and all, and clear of the drop window, which takes the next drag.
    const QRect screen = rootGeometry(x_);
    QRect frame;
    EXPECT_TRUE(waitUntil(
        [&] {
            frame = frameOf(x_, *console);
            return frame != x_.geometry(console->id) && screen.contains(frame) &&
                   !frame.intersects(x_.geometry(window->id));
        },
        30s))
        << "placed at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height();

    // Escape in the console puts it away; it stays away while the batch goes on.
    x_.click(frame.center(), 1);
    ASSERT_TRUE(waitUntil([&] { return sameWindow(activeWindow(x_), console->id); }, 30s));
    x_.keys({QStringLiteral("Escape")});
    ASSERT_TRUE(x_.waitForNoWindow(nameContains(QStringLiteral(" of 8 - Quaddle"))));
    const qsizetype hidden = traceLines().lastIndexOf(Traced(quaddle::trace::kConsoleHidden));
    ASSERT_GE(hidden, 0);
    openGate();
    ASSERT_TRUE(waitUntil(
        [&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 300s));
    EXPECT_EQ(succeededRuns().size(), 8);
    const QStringList after = traceLines().mid(hidden);
    EXPECT_FALSE(std::any_of(after.begin(), after.end(), [](const QString& line) {
        return line.startsWith(Traced(quaddle::trace::kConsoleShown));
    })) << "the console came back during the batch";
}

TEST_F(Console, NeverTakesTheFocusFromTheUsersWindow) {
    useLoggingEncoder(Gate::Closed);  // the first run is held until the user is at work elsewhere
    const QStringList files{makeWav(QStringLiteral("a.wav"), 1),
                            makeWav(QStringLiteral("b.wav"), 1),
                            makeWav(QStringLiteral("c.wav"), 1)};
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(files, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));
    ASSERT_TRUE(x_.waitForWindow(nameIs(QStringLiteral("a.wav - 1 of 3 - Quaddle"))))
        << "no console";
    // The user goes on working in another program during the batch.
    ChildProcess other(QStringLiteral(QUADDLE_DROP_TARGET),
                       {QStringLiteral("300"), QStringLiteral("550")},
                       x_.clientEnvironment(home()));
    const auto users = x_.waitForWindow(nameIs(QStringLiteral("drop target")));
    ASSERT_TRUE(users);
    x_.click(users->geometry.center(), 1);
    ASSERT_TRUE(waitUntil([&] { return sameWindow(activeWindow(x_), users->id); }, 30s));

    openGate();
    ASSERT_TRUE(
        waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}));
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s));

    // Each file's console came and went while the user kept the focus.
    EXPECT_TRUE(sameWindow(activeWindow(x_), users->id))
        << "the focus is on " << activeWindow(x_).toStdString() << ", not on "
        << users->id.toStdString();
}

TEST_F(Console, LamesHistogramIsRedrawnInPlace) {
    // VBR: lame draws its bit-rate histogram and redraws it with every progress update.
    useLoggingEncoder(Gate::Open, {QStringLiteral("Switches=-V2")});

    dropAndWait({makeWav(QStringLiteral("a.wav"), 5)});

    const QStringList texts = consoleTexts();
    ASSERT_EQ(texts.size(), 1);
    const QString& text = texts.front();
    EXPECT_FALSE(text.contains(QChar(0x1B))) << "an escape sequence was shown";
    // The histogram's header line and the progress line's header, each once.
    EXPECT_EQ(text.count(QStringLiteral("kbps")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Frame ")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(100%)"))) << text.toStdString();
}

TEST_F(Console, FailedRunsAreListedInOneWindowWithTheirReasons) {
    // lame refuses a switch it does not know, for each file.
    useLoggingEncoder(Gate::Open, {QStringLiteral("Switches=--no-such-switch")});
    const QStringList files{makeWav(QStringLiteral("a.wav"), 1),
                            makeWav(QStringLiteral("b.wav"), 1),
                            makeWav(QStringLiteral("c.wav"), 1)};

    dropAndWait(files);

    const auto failures =
        x_.waitForWindow(nameIs(QStringLiteral("Quaddle - Batch Report: 3 not converted")));
    ASSERT_TRUE(failures) << "no report window";
    int windows = 0;
    for (const Window& w : x_.windows()) {
        windows += w.name == failures->name && x_.isShown(w, Shown::Managed) ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    for (const QString& file : files) {
        EXPECT_TRUE(nonEmptyFile(file)) << "a failed file's source stays";
    }
    EXPECT_TRUE(x_.waitForNoWindow(nameContains(QStringLiteral(".wav"))));
}

using ConsoleReadAloud = AccessibleProgramTest;

// What a screen reader reads of the console with two runs going: a window named by its title,
// and each run's output as a text it can reach, named for the run and described by its command.
TEST_F(ConsoleReadAloud, EachPanesOutputIsNamedForItsRunAndDescribedByItsCommand) {
    useLoggingEncoder(Gate::Closed, {QStringLiteral("RunsAtOnce=2")});
    const QStringList files{makeWav(QStringLiteral("a.wav"), 1),
                            makeWav(QStringLiteral("b.wav"), 1),
                            makeWav(QStringLiteral("c.wav"), 1)};
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(files, *window));

    const auto console = waitForAccessibleWindow(QStringLiteral("b.wav - 2 of 3 - Quaddle"), 60s);
    ASSERT_TRUE(console) << "no console window of that name";
    EXPECT_EQ(console->role, QStringLiteral("frame"));
    for (const QString& run :
         {QStringLiteral("a.wav - 1 of 3"), QStringLiteral("b.wav - 2 of 3")}) {
        const AccessibleNode* output = console->find(roleAndName(QStringLiteral("text"), run));
        ASSERT_NE(output, nullptr) << console->describe().toStdString();
        EXPECT_TRUE(output->has(QStringLiteral("focusable")));
        const QString source = run.section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(output->description.contains(workFile(source)) &&
                    output->description.contains(QStringLiteral("--alt-preset")))
            << output->description.toStdString();
    }
    openGate();
    ASSERT_TRUE(
        waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")}));
}

}  // namespace
}  // namespace e2e
