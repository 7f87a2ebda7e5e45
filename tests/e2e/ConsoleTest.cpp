// The encoder console end to end: real lame, the real window under Xvfb and openbox.

#include <QFileInfo>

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

TEST_F(Console, ABatchLeavesNoConsoleWindowBehind) {
    useLoggingEncoder(Gate::Open);
    const QStringList files{makeWav(QStringLiteral("a.wav"), 1),
                            makeWav(QStringLiteral("b.wav"), 1),
                            makeWav(QStringLiteral("c.wav"), 1)};

    dropAndWait(files);

    EXPECT_EQ(succeededRuns().size(), 3);
    const QStringList trace = traceLines();
    const qsizetype end = trace.indexOf(Traced(quaddle::trace::kBatchEnded));
    ASSERT_GT(end, 0);
    EXPECT_EQ(trace[end - 1], QStringLiteral("console windows alive: 0"));
    EXPECT_TRUE(x_.waitForNoWindow(nameContains(QStringLiteral(".wav"))));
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
    const QStringList trace = traceLines();
    EXPECT_TRUE(trace.contains(QStringLiteral("console windows alive: 0")));
}

}  // namespace
}  // namespace e2e
