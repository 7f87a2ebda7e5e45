// A batch the user can follow and review: the notification at its end names where the results
// went and its actions open the folder in the file manager and the batch report; the report opens
// by itself only when something was not converted; while files run, the drop window's tooltip is
// brought up to date while it shows and the desktop's launcher entry shows the progress. The real
// program under Xvfb, with stand-ins for the desktop's services on the session bus.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "ProgramFixture.h"

namespace e2e {
namespace {

class Report : public ProgramTest {
protected:
    // A stand-in service of the tests on the session's bus, once it listens.
    ChildProcess* startService(const QString& program, const QString& log) {
        services_.push_back(std::make_unique<ChildProcess>(program, QStringList{log},
                                                           x_.clientEnvironment(home())));
        ChildProcess* service = services_.back().get();
        EXPECT_TRUE(waitUntil(
            [&] { return service->standardOutput().contains(QStringLiteral("ready")); }, 60s))
            << service->standardError().toStdString();
        return service;
    }
    // The user clicks the action `key` on notification `id`.
    void click(int id, const QString& key) {
        const ToolResult clicked = runTool(
            QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("--object-path"),
             QStringLiteral("/StandIn"), QStringLiteral("--method"),
             QStringLiteral("org.example.StandIn.Click"), QString::number(id), key},
            x_.clientEnvironment(home()));
        EXPECT_TRUE(clicked.ok()) << clicked.describe().toStdString();
    }
    // The report window when it is shown now: the window manager has seen every request made
    // before the call.
    bool reportShown() {
        EXPECT_TRUE(x_.waitForWindowManager());
        for (const Window& window : x_.windows()) {
            if (window.name.startsWith(QStringLiteral("Quaddle - Batch Report")) &&
                x_.isShown(window, Shown::Managed)) {
                return true;
            }
        }
        return false;
    }
    // The screen's size, from the root window.
    QRect screen() {
        const ToolResult root = x_.tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")});
        const auto number = [&](const QString& label) {
            return QRegularExpression(label + QStringLiteral(":\\s*(\\d+)"))
                .match(root.out)
                .captured(1)
                .toInt();
        };
        return {0, 0, number(QStringLiteral("Width")), number(QStringLiteral("Height"))};
    }

    std::vector<std::unique_ptr<ChildProcess>> services_;
};

TEST_F(Report, TheNotificationSaysWhereTheResultsWentAndItsActionsOpenTheFolderAndTheReport) {
    const QString notified = home() + QStringLiteral("/notifications.log");
    const QString shown = home() + QStringLiteral("/file-manager.log");
    startService(QStringLiteral(QUADDLE_NOTIFICATION_SERVICE), notified);
    startService(QStringLiteral(QUADDLE_FILE_MANAGER_SERVICE), shown);
    const QString out = workFile(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    useLoggingEncoder(Gate::Open, {QStringLiteral("OutputDir=") + out});
    // An earlier a.mp3 is in the way: it goes to the trash, and a note says so.
    ASSERT_TRUE(writeFile(out + QStringLiteral("/a.mp3"), "an earlier take"));
    const QStringList drop{makeWav(QStringLiteral("a.wav"), 1),
                           makeWav(QStringLiteral("b.wav"), 1)};
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(drop, *window));

    ASSERT_TRUE(waitUntil([&] { return !readFile(notified).isEmpty(); }, 120s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readFile(notified),
              QStringLiteral("1\tQuaddle\tQuaddle\t2 converted, 1 earlier file moved to the "
                             "trash\\nIn %1: a.mp3 and 1 more\tdefault=Show Files|"
                             "show-files=Show Files|show-details=Show Details\n")
                  .arg(out));
    // Everything was converted: the report waits to be asked for.
    EXPECT_FALSE(reportShown()) << "the report opened though every file was converted";

    // "Show Files": the file manager shows the folder with the results selected.
    click(1, QStringLiteral("show-files"));
    ASSERT_TRUE(waitUntil([&] { return !readFile(shown).isEmpty(); }, 60s));
    EXPECT_EQ(readFile(shown), QStringLiteral("ShowItems\tfile://%1/a.mp3\tfile://%1/b.mp3\n")
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(out, "/"))));

    // "Show Details": the report of the batch, beside the drop window and within the screen.
    click(1, QStringLiteral("show-details"));
    const auto report =
        x_.waitForWindow(nameIs(QStringLiteral("Quaddle - Batch Report: 2 converted, 1 note")));
    ASSERT_TRUE(report);
    const QRect frame = x_.geometry(report->id);
    EXPECT_TRUE(screen().contains(frame)) << "past the screen's edge";
    EXPECT_FALSE(frame.intersects(x_.geometry(window->id))) << "over the drop window";
    // It has the focus, as asked for: Escape closes it.
    x_.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(x_.waitForNoWindow(nameContains(QStringLiteral("Quaddle - Batch Report"))));
}

// Where no file manager answers on the bus, "Show Files" opens the folder with the desktop's
// opener: here a stand-in application that the user's settings make the default for folders.
TEST_F(Report, WithoutAFileManagerOnTheBusShowFilesOpensTheFolder) {
    const QString notified = home() + QStringLiteral("/notifications.log");
    startService(QStringLiteral(QUADDLE_NOTIFICATION_SERVICE), notified);
    const QString opened = home() + QStringLiteral("/opened.log");
    const QString opener = home() + QStringLiteral("/open-folder");
    ASSERT_TRUE(
        writeFile(opener, QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8()));
    ASSERT_TRUE(
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/.local/share/applications")));
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/.local/share/applications/folders.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Folders\n"
                                         "Exec=%1 %f\nMimeType=inode/directory;\n")
                              .arg(opener)
                              .toUtf8()));
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/.config")));
    ASSERT_TRUE(writeFile(home() + QStringLiteral("/.config/mimeapps.list"),
                          "[Default Applications]\ninode/directory=folders.desktop\n"));
    useLoggingEncoder(Gate::Open);
    // A file not converted makes the batch worth a notification.
    const QString text = workFile(QStringLiteral("notes.wav"));
    ASSERT_TRUE(writeFile(text, "not a recording\n"));
    const QStringList drop{makeWav(QStringLiteral("a.wav"), 1), text};
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(drop, *window));
    ASSERT_TRUE(waitUntil([&] { return !readFile(notified).isEmpty(); }, 120s));
    EXPECT_TRUE(readFile(notified).contains(
        QStringLiteral("1 converted, 1 not converted\\nNext to the sources: a.mp3\t")))
        << readFile(notified).toStdString();
    // It was not converted: the report opened by itself.
    EXPECT_TRUE(
        x_.waitForWindow(nameIs(QStringLiteral("Quaddle - Batch Report: 1 converted, 1 skipped"))));

    click(1, QStringLiteral("show-files"));
    ASSERT_TRUE(waitUntil([&] { return !readFile(opened).isEmpty(); }, 60s));
    EXPECT_EQ(readFile(opened).trimmed(), work());
}

TEST_F(Report, WhileFilesRunTheTooltipFollowsAsItShowsAndTheLauncherEntryShowsTheProgress) {
    // The launcher entry is a signal on the bus, as docks and task managers receive it.
    ChildProcess monitor(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--session"), QStringLiteral("type='signal',interface='com.canonical.Unity."
                                                     "LauncherEntry'")},
        x_.clientEnvironment(home()));
    ASSERT_TRUE(waitUntil([&] { return !monitor.standardOutput().isEmpty(); }, 60s))
        << monitor.standardError().toStdString();
    useLoggingEncoder(Gate::Closed);
    QStringList drop;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        drop << makeWav(QString::fromLatin1(name), 1);
    }
    const auto window = startProgram();
    ASSERT_TRUE(window);
    ASSERT_TRUE(dropFiles(drop, *window));
    ASSERT_TRUE(waitForStart(QStringLiteral("a.wav")));

    // The pointer comes to rest on the blinking picture of the drop window, which is not the
    // active window after a drag.
    const QPoint centre = window->geometry.center();
    x_.mouseMove(centre + QPoint(80, 80));
    x_.mouseMove(centre + QPoint(5, 5));
    x_.mouseMove(centre);
    const QString first =
        Traced(quaddle::trace::kTooltipShown) + QStringLiteral("Converting a.wav (1 of 3)");
    ASSERT_TRUE(waitUntil([&] { return traceLines().contains(first); }, 60s))
        << traceLines().join(QLatin1Char('\n')).toStdString();
    openGate();
    // The tooltip on screen changes with the batch, and once two files have ended it says the
    // time left.
    const QRegularExpression later(
        QStringLiteral("^tooltip shown: Converting c\\.wav \\(3 of 3\\), about \\d+:\\d\\d left$"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList trace = traceLines();
            return std::any_of(trace.begin(), trace.end(),
                               [&](const QString& line) { return later.match(line).hasMatch(); });
        },
        120s))
        << traceLines().join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s));
    // Shown while the batch ran, and hidden at its end.
    ASSERT_TRUE(waitUntil(
        [&] { return monitor.standardOutput().contains(QStringLiteral("boolean false")); }, 60s))
        << monitor.standardOutput().toStdString();
    const QString signals = monitor.standardOutput();
    EXPECT_TRUE(signals.contains(QStringLiteral("application://org.example.Quaddle.desktop")));
    EXPECT_TRUE(signals.contains(QStringLiteral("progress-visible")));
    EXPECT_TRUE(signals.contains(QStringLiteral("boolean true")));
    EXPECT_LT(signals.indexOf(QStringLiteral("boolean true")),
              signals.indexOf(QStringLiteral("boolean false")));
}

}  // namespace
}  // namespace e2e
