// The program's command line, the platform it runs on, and the one drop window of a user on a
// display, end to end.

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <vector>

#include "ProgramFixture.h"

namespace e2e {
namespace {

class CommandLine : public ProgramTest {
protected:
    // The fixture's copy of the program lies in bin/, beside home/.
    QString programCopy() const {
        return QDir(home()).absoluteFilePath(QStringLiteral("../bin/quaddle"));
    }

    // The hand-over sockets of this test's user, in XDG_RUNTIME_DIR.
    QStringList sockets() const {
        const QDir folder(home() + QStringLiteral("/.runtime/quaddle"));
        QStringList found;
        for (const QString& name : folder.entryList(QDir::System | QDir::Files)) {
            struct stat status {};
            const QString path = folder.filePath(name);
            if (::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
                S_ISSOCK(status.st_mode)) {
                found.append(path);
            }
        }
        return found;
    }

    // The drop windows shown on a display.
    static int dropWindows(const XSession& x) {
        int count = 0;
        for (const Window& w : x.windows()) {
            count += w.name == QStringLiteral("Quaddle") && w.geometry.size() == QSize(119, 119) &&
                             x.isShown(w, Shown::Managed)
                         ? 1
                         : 0;
        }
        return count;
    }

    QStringList linesOf(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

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
    // Only what the man page documents: no Qt options behind a --help-all.
    QFile manPage(QStringLiteral(QUADDLE_BUILD_DIR "/dist/quaddle.1"));
    ASSERT_TRUE(manPage.open(QIODevice::ReadOnly));
    const QString documented = QString::fromUtf8(manPage.readAll());
    const QRegularExpression longOption(QStringLiteral("--([a-z-]+)"));
    for (auto match = longOption.globalMatch(help.out); match.hasNext();) {
        const QString option = match.next().captured(1);
        QString inRoff = option;
        inRoff.replace(u'-', QStringLiteral("\\-"));
        EXPECT_TRUE(documented.contains(QStringLiteral("\\-\\-") + inRoff))
            << "--" << option.toStdString() << " is not in the man page";
    }
    EXPECT_FALSE(help.out.contains(QStringLiteral("Qt"))) << help.out.toStdString();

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
    EXPECT_EQ(dropWindows(x_), 1);
    EXPECT_TRUE(program()->running());
}

// The window the window manager has made active, as xdotool names it (in decimal); 0 for none.
qulonglong activeWindow(const XSession& x) {
    const ToolResult r = x.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    return r.ok() ? r.out.trimmed().toULongLong() : 0;
}

TEST_F(CommandLine, AStartWithoutFilesRaisesTheRunningWindowAndSaysNothing) {
    const auto window = startProgram();
    ASSERT_TRUE(window);
    const qulonglong drop = window->id.toULongLong(nullptr, 16);
    ChildProcess other(QStringLiteral(QUADDLE_DROP_TARGET),
                       {QStringLiteral("400"), QStringLiteral("300")},
                       x_.clientEnvironment(home()));
    const auto users = x_.waitForWindow(nameIs(QStringLiteral("drop target")));
    ASSERT_TRUE(users);

    struct StartCase {
        const char* what;
        const char* startupId;  // null: none, as from a shell
    };
    const StartCase cases[] = {{"from a shell", nullptr},
                               {"from a launcher", "e2e-launcher-1-quaddle-0"}};
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The user works in another program.
        x_.click(users->geometry.center(), 1);
        ASSERT_TRUE(
            waitUntil([&] { return activeWindow(x_) == users->id.toULongLong(nullptr, 16); }, 30s));

        QProcessEnvironment env = programEnvironment();
        if (c.startupId != nullptr) {
            env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(c.startupId));
        }
        const ToolResult second = runTool(programCopy(), {}, env, 60s);

        EXPECT_TRUE(second.ok()) << second.describe().toStdString();
        EXPECT_EQ(second.out, QString()) << "the second start printed something";
        EXPECT_TRUE(waitUntil([&] { return activeWindow(x_) == drop; }, 30s))
            << "the drop window did not become the active window";
        EXPECT_TRUE(traceLines().contains(Traced(quaddle::trace::kRaised)));
    }
    EXPECT_EQ(dropWindows(x_), 1);
    EXPECT_TRUE(program()->running());
}

TEST_F(CommandLine, EachDisplayHasItsOwnWindowAndTakesItsOwnHandOvers) {
    useLoggingEncoder(Gate::Open);
    const QString a = makeWav(QStringLiteral("a.wav"), 1);
    const QString b = makeWav(QStringLiteral("b.wav"), 1);
    ASSERT_TRUE(startProgram());
    // The same user, on a second X display.
    const XSession other;
    QProcessEnvironment otherEnv = other.clientEnvironment(home());
    const QString otherTrace = home() + QStringLiteral("/other.log");
    otherEnv.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), otherTrace);
    ChildProcess second(programCopy(), QStringList{}, otherEnv, ChildProcess::Options{work(), -1});
    ASSERT_TRUE(other.waitForWindow(nameIs(QStringLiteral("Quaddle"))))
        << "no window on the second display: " << second.standardError().toStdString();
    EXPECT_TRUE(program()->running());

    const ToolResult here = runProgramAgain({a});
    EXPECT_TRUE(here.ok()) << here.describe().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s))
        << "this display's window did not take a.wav";
    const ToolResult there = runTool(programCopy(), {b}, otherEnv, 60s);
    EXPECT_TRUE(there.ok()) << there.describe().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return linesOf(otherTrace).contains(Traced(quaddle::trace::kBatchEnded)); }, 60s))
        << "the other display's window did not take b.wav";

    ASSERT_TRUE(waitForRuns({QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_EQ(traceLines().count(Traced(quaddle::trace::kBatchEnded)), 1);
    EXPECT_EQ(linesOf(otherTrace).count(Traced(quaddle::trace::kBatchEnded)), 1);
    EXPECT_EQ(dropWindows(x_), 1);
    EXPECT_EQ(dropWindows(other), 1);
}

// Connections to a socket, opened and held without a word, as a misbehaving program of the user's
// might hold them.
class ConnectionFlood {
public:
    ConnectionFlood(const QString& socket, int count) : fds_(static_cast<std::size_t>(count), -1) {
        const QByteArray path = QFile::encodeName(socket);
        address_.sun_family = AF_UNIX;
        std::strncpy(address_.sun_path, path.constData(), sizeof address_.sun_path - 1);
    }
    ~ConnectionFlood() {
        for (const int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ConnectionFlood(const ConnectionFlood&) = delete;
    ConnectionFlood& operator=(const ConnectionFlood&) = delete;

    enum class Outcome { AllConnected, ServerClosedOne, ServerGone, TimedOut };

    // Connects every one, trying again those that the server's full queue turned away, until
    // all are connected, the server has closed one of them (it lives and sheds connections that
    // say nothing), or it has gone (nobody listens any more).
    Outcome run(Millis timeout) {
        Outcome outcome = Outcome::TimedOut;
        waitUntil(
            [&] {
                bool all = true;
                for (int& fd : fds_) {
                    if (fd >= 0) {
                        continue;
                    }
                    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (s < 0) {
                        ADD_FAILURE() << "no socket: " << std::strerror(errno);
                        return true;
                    }
                    if (::connect(s, reinterpret_cast<const sockaddr*>(&address_),
                                  sizeof address_) == 0) {
                        fd = s;
                        continue;
                    }
                    const int error = errno;
                    ::close(s);
                    all = false;
                    if (error != EAGAIN) {
                        outcome = Outcome::ServerGone;
                        return true;
                    }
                }
                if (all) {
                    outcome = Outcome::AllConnected;
                    return true;
                }
                if (serverClosedOne()) {
                    outcome = Outcome::ServerClosedOne;
                    return true;
                }
                return false;
            },
            timeout, 10ms);
        return outcome;
    }

private:
    bool serverClosedOne() const {
        std::vector<pollfd> watched;
        for (const int fd : fds_) {
            if (fd >= 0) {
                watched.push_back(pollfd{fd, POLLIN | POLLRDHUP, 0});
            }
        }
        if (::poll(watched.data(), watched.size(), 0) <= 0) {
            return false;
        }
        for (const pollfd& p : watched) {
            if ((p.revents & (POLLHUP | POLLRDHUP)) != 0) {
                return true;
            }
        }
        return false;
    }

    sockaddr_un address_{};
    std::vector<int> fds_;  // -1: not connected yet
};

int openFileDescriptors(pid_t pid) {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System).size());
}

TEST_F(CommandLine, AHandOverGetsThroughWhileOverAThousandConnectionsAreHeld) {
    constexpr int kFlood = 1100;
    useLoggingEncoder(Gate::Open);
    const QString a = makeWav(QStringLiteral("a.wav"), 1);
    ASSERT_TRUE(startProgram());
    // A desktop session's usual limit of open files, which the flood is larger than.
    rlimit limit{};
    ASSERT_EQ(::prlimit(program()->pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    ASSERT_EQ(::prlimit(program()->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    // And room for the flood here.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_cur < kFlood + 256) {
        own.rlim_cur = std::min<rlim_t>(kFlood + 256, own.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    }
    const QStringList found = sockets();
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char(' ')).toStdString();

    ConnectionFlood flood(found.first(), kFlood);
    const ConnectionFlood::Outcome outcome = flood.run(120s);
    ASSERT_NE(outcome, ConnectionFlood::Outcome::TimedOut);

    // While the flood holds its connections, a start hands its file to the running window.
    QProcessEnvironment env = programEnvironment();
    env.insert(QStringLiteral("QUADDLE_TEST_STATE_FILE"), home() + QStringLiteral("/second.log"));
    ChildProcess second(programCopy(), {a}, env, ChildProcess::Options{work(), -1});
    EXPECT_TRUE(second.waitForExit(60s) && second.exitStatus() == 0)
        << second.standardError().toStdString();
    EXPECT_EQ(dropWindows(x_), 1);
    ASSERT_TRUE(
        waitUntil([&] { return traceLines().contains(Traced(quaddle::trace::kBatchEnded)); }, 60s))
        << "the running window did not take a.wav";
    EXPECT_TRUE(waitForRuns({QStringLiteral("a.wav")}));
    EXPECT_TRUE(program()->running());
    // Far fewer than the flood: the program holds only so many connections at once.
    EXPECT_LT(openFileDescriptors(program()->pid()), 300);
}

// Whatever platform is asked for, the window goes to the X display: it places itself, stays on
// top and moves itself. Without an X display: one line and status 1, never Qt's abort.
struct PlatformCase {
    const char* name;
    const char* variable;  // QT_QPA_PLATFORM; null: not set
    QStringList arguments;
};

void PrintTo(const PlatformCase& c, std::ostream* os) {
    *os << c.name;
}

class Platform : public CommandLine, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(Platform, TheWindowIsOnTheXDisplayOrOneLineSaysThereIsNone) {
    const PlatformCase& c = GetParam();
    QProcessEnvironment env = programEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (c.variable != nullptr) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.variable));
    }
    {
        ChildProcess shown(programCopy(), c.arguments, env, ChildProcess::Options{work(), -1});
        const auto window = x_.waitForWindow(nameIs(QStringLiteral("Quaddle")));
        ASSERT_TRUE(window) << "no window: " << shown.standardError().toStdString();
        EXPECT_EQ(window->geometry.size(), QSize(119, 119));
    }

    env.remove(QStringLiteral("DISPLAY"));
    const ToolResult none = runTool(programCopy(), c.arguments, env);
    EXPECT_EQ(none.exitStatus, 1) << none.describe().toStdString();
    EXPECT_EQ(none.err.count(QLatin1Char('\n')), 1) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains(QStringLiteral("cannot reach an X display")));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Platform,
    ::testing::Values(PlatformCase{"WaylandAsked", "wayland", {}},
                      PlatformCase{"OffscreenAsked", "offscreen", {}},
                      PlatformCase{"OffscreenOnTheCommandLine",
                                   nullptr,
                                   {QStringLiteral("-platform"), QStringLiteral("offscreen")}},
                      PlatformCase{"WaylandOnTheCommandLine",
                                   "xcb",
                                   {QStringLiteral("--platform"), QStringLiteral("wayland")}}),
    [](const ::testing::TestParamInfo<PlatformCase>& p) { return p.param.name; });

}  // namespace
}  // namespace e2e
