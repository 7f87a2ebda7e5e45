#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "InstanceServer.h"

namespace quaddle {
namespace {

using Received = TInstanceServer::Received;
using Message = TInstanceServer::Message;
using Delivery = TInstanceServer::Delivery;

struct MessageCase {
    const char* what;
    QByteArray bytes;
    Received expected;
    Message message;
};

Message Drop(const QList<QByteArray>& paths) {
    return Message{Message::Kind::Drop, paths, 0, {}};
}

Message Raise(quint32 time, const QByteArray& startupId) {
    return Message{Message::Kind::Raise, {}, time, startupId};
}

TEST(InstanceServerTest, OnlyAWholeListOfAbsolutePathsOrARequestToRaiseIsTaken) {
    const QByteArray two = TInstanceServer::EncodeDrop({"/m/a\xFF.wav", "/m/b c.wav"});
    const QByteArray raise = TInstanceServer::EncodeRaise(4294967295U, "launcher-1_TIME42");
    const MessageCase cases[] = {
        {"two paths, one no UTF-8", two, Received::Whole, Drop({"/m/a\xFF.wav", "/m/b c.wav"})},
        {"no paths", TInstanceServer::EncodeDrop({}), Received::Whole, Drop({})},
        {"cut short", two.left(two.size() - 3), Received::Incomplete, {}},
        {"header only begun", "quaddle-dr", Received::Incomplete, {}},
        {"relative path", TInstanceServer::EncodeDrop({"a.wav"}), Received::Malformed, {}},
        {"empty path", TInstanceServer::EncodeDrop({""}), Received::Malformed, {}},
        {"more than announced", two + "/x\0", Received::Malformed, {}},
        {"not ended by NUL", "quaddle-drop 6\n/a.wav", Received::Malformed, {}},
        {"other header", "hello 6\n/a.wav\0", Received::Malformed, {}},
        {"length no number", "quaddle-drop x\n", Received::Malformed, {}},
        {"length too large", "quaddle-drop 999999999\n", Received::Malformed, {}},
        {"no header at all", QByteArray(100, 'x'), Received::Malformed, {}},
        {"raise with a startup id", raise, Received::Whole,
         Raise(4294967295U, "launcher-1_TIME42")},
        {"raise without", TInstanceServer::EncodeRaise(0, {}), Received::Whole, Raise(0, {})},
        {"raise cut short", raise.left(raise.size() - 1), Received::Incomplete, {}},
        {"raise header begun", "quaddle-rai", Received::Incomplete, {}},
        {"raise time too large", "quaddle-raise 10\n4294967296", Received::Malformed, {}},
        {"raise time no number", "quaddle-raise 3\nnow", Received::Malformed, {}},
        {"raise id with a space", "quaddle-raise 5\n1 a b", Received::Malformed, {}},
        {"raise id with a newline", "quaddle-raise 5\n1 a\nb", Received::Malformed, {}},
        {"raise id empty after the space", "quaddle-raise 2\n1 ", Received::Malformed, {}},
        {"raise id too long",
         TInstanceServer::EncodeRaise(1, QByteArray(1025, 'i')),
         Received::Malformed,
         {}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Message message;
        EXPECT_EQ(TInstanceServer::Decode(c.bytes, message), c.expected);
        EXPECT_EQ(message.kind, c.message.kind);
        EXPECT_EQ(message.paths, c.message.paths);
        EXPECT_EQ(message.time, c.message.time);
        EXPECT_EQ(message.startupId, c.message.startupId);
    }
}

TEST(InstanceServerTest, OneSocketPerDisplayNamedInSafeCharacters) {
    struct NameCase {
        const char* display;
        const char* name;
    };
    const NameCase cases[] = {
        {":0", "drop-0"},
        {":0.0", "drop-0"},
        {":00.1", "drop-0"},  // the same display, another screen
        {":1", "drop-1"},
        {"host:10.0", "drop-10-host"},
        {"host.example:10", "drop-10-host.example"},
        {"my_pc/x:2", "drop-2-my_5fpc_2fx"},
        {"[::1]:3", "drop-3-_5b_3a_3a1_5d"},
        {"", "drop-x"},
        {"no display", "drop-xno_20display"},
        {"12", "drop-x12"},  // not the name of display 12
        // The local server's other spellings; a TCP display, "localhost" too, may be another
        // server (a forwarded ssh session) and keeps its own.
        {":71", "drop-71"},
        {":71.0", "drop-71"},
        {"unix:71", "drop-71"},
        {"unix:71.0", "drop-71"},
        {"unix/:71", "drop-71"},
        {"unix/", "drop-xunix_2f"},
        {"/tmp/.X11-unix/X71", "drop-71"},
        {"unix:/tmp/.X11-unix/X71", "drop-71"},
        {"localhost:71", "drop-71-localhost"},
        {"host:0", "drop-0-host"},
        {"/tmp/elsewhere/X71", "drop-x_2ftmp_2felsewhere_2fX71"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(TInstanceServer::SocketName(c.display), QString::fromLatin1(c.name));
    }
}

// Runs the event loop until `done` holds or ten seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

class InstanceServerSocketTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SocketPath = Dir.filePath(QStringLiteral("drop"));
    }
    QTemporaryDir Dir;  // private to this user, as the session's folder is
    QString SocketPath;
};

TEST_F(InstanceServerSocketTest, ASecondCopyHandsItsFilesOverAndOnlyOneListens) {
    TInstanceServer first;
    ASSERT_TRUE(first.Listen(SocketPath));
    QList<QList<QByteArray>> received;
    QObject::connect(&first, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>& paths) { received.append(paths); });
    TInstanceServer second;
    EXPECT_FALSE(second.Listen(SocketPath)) << "one drop window per session";

    // The second copy is another process; here a thread of its own, since the server answers
    // from this thread's event loop.
    std::atomic<bool> done{false};
    bool handed = false;
    std::thread secondCopy([&] {
        handed = TInstanceServer::HandOver(SocketPath, {"/m/a.wav", "/m/b.wav"});
        done = true;
    });
    WaitFor([&] { return done && !received.isEmpty(); });
    secondCopy.join();

    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), (QList<QByteArray>{"/m/a.wav", "/m/b.wav"}));
}

TEST_F(InstanceServerSocketTest, ASocketLeftByADeadCopyIsTakenOver) {
    {
        TInstanceServer dead;
        ASSERT_TRUE(dead.Listen(SocketPath));
    }
    // A socket file that nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(SocketPath).constData(),
                 sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    TInstanceServer next;
    EXPECT_TRUE(next.Listen(SocketPath));
    EXPECT_FALSE(TInstanceServer::HandOver(Dir.filePath(QStringLiteral("nobody-here")), {}));
}

// A connection of this process's, as a misbehaving client makes it: -1 with errno set when the
// server's queue is full or nobody listens.
int ConnectRaw(const QString& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(),
                 sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Whether the server has closed its end of the connection.
bool ClosedByServer(int fd) {
    pollfd watched{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLRDHUP)) != 0;
}

// Another copy of the program, handing `paths` over from a thread of its own, since the server
// answers from this thread's event loop.
class OtherCopy {
public:
    OtherCopy(const QString& socketPath, const QList<QByteArray>& paths)
        : m_thread([this, socketPath, paths] {
              m_handed = TInstanceServer::HandOver(socketPath, paths);
              m_done = true;
          }) {}
    ~OtherCopy() { m_thread.join(); }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    bool Done() const { return m_done; }
    bool Handed() const { return m_handed; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_handed{false};
    std::thread m_thread;
};

TEST_F(InstanceServerSocketTest, RunningOutOfFileDescriptorsNeverClosesTheServer) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath));
    QList<QList<QByteArray>> received;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>& paths) { received.append(paths); });
    // A hand-over waits in the queue, its message sent...
    const int client = ConnectRaw(SocketPath);
    ASSERT_GE(client, 0);
    const QByteArray message = TInstanceServer::EncodeDrop({"/m/a.wav"});
    ASSERT_EQ(::send(client, message.constData(), message.size(), 0), message.size());
    // ...while this process has no file descriptor left to take it with. The server's warning is
    // kept quiet meanwhile: the sanitizers' checks of the logging need descriptors of their own.
    QLoggingCategory::setFilterRules(QStringLiteral("quaddle.instance.warning=false"));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(512, saved.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
        taken.push_back(fd);
    }
    EXPECT_EQ(errno, EMFILE);
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();  // the server tries to accept, and cannot
    }
    EXPECT_TRUE(server.IsListening());
    EXPECT_TRUE(QFileInfo::exists(SocketPath));

    for (const int fd : taken) {
        ::close(fd);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QLoggingCategory::setFilterRules({});
    // Descriptors are back, and the hand-over that waited is taken.
    EXPECT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QList<QByteArray>{"/m/a.wav"});
    char answer[4] = {};
    EXPECT_EQ(::recv(client, answer, sizeof answer, 0), 3);
    EXPECT_STREQ(answer, "ok\n");
    ::close(client);
}

TEST_F(InstanceServerSocketTest, ConnectionsThatSendNothingOrHalfAMessageAreClosedSoon) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath));
    int received = 0;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++received; });
    const int silent = ConnectRaw(SocketPath);
    const int halfway = ConnectRaw(SocketPath);
    ASSERT_GE(silent, 0);
    ASSERT_GE(halfway, 0);
    const QByteArray message = TInstanceServer::EncodeDrop({"/m/a.wav"});
    ASSERT_EQ(::send(halfway, message.constData(), 16, 0), 16);

    EXPECT_TRUE(WaitFor([&] { return ClosedByServer(silent) && ClosedByServer(halfway); }));
    EXPECT_EQ(server.OpenConnections(), 0);
    EXPECT_EQ(received, 0);
    ::close(silent);
    ::close(halfway);
}

TEST_F(InstanceServerSocketTest, AtItsBoundTheServerLeavesTheRestToTheQueueAndStillTakesAHandOver) {
    TInstanceServer::Limits limits;
    limits.connections = 4;
    limits.backlog = 2;
    TInstanceServer server(limits);
    ASSERT_TRUE(server.Listen(SocketPath));
    QList<QList<QByteArray>> received;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>& paths) { received.append(paths); });
    int most = 0;
    const auto look = [&] {
        most = std::max(most, server.OpenConnections());
        QCoreApplication::processEvents();
        most = std::max(most, server.OpenConnections());
    };

    // Silent connections until the server holds its bound and the queue is full.
    std::vector<int> silent;
    bool turnedAway = false;
    ASSERT_TRUE(WaitFor([&] {
        const int fd = ConnectRaw(SocketPath);
        if (fd >= 0) {
            silent.push_back(fd);
        } else {
            EXPECT_EQ(errno, EAGAIN);
            turnedAway = true;
        }
        look();
        return turnedAway && server.OpenConnections() == limits.connections;
    }));

    // A real hand-over gets through once the silent ones have been closed.
    const OtherCopy copy(SocketPath, {"/m/a.wav"});
    EXPECT_TRUE(WaitFor([&] {
        look();
        return copy.Done() && !received.isEmpty();
    }));
    EXPECT_TRUE(copy.Handed());
    EXPECT_EQ(received.size(), 1);
    EXPECT_LE(most, limits.connections);
    for (const int fd : silent) {
        ::close(fd);
    }
}

TEST_F(InstanceServerSocketTest, ASocketFileThatGoesIsListenedAgainSoon) {
    // Told by the folder as it happens, never by a look at the clock: a poll this slow would not
    // see any of it in time.
    TInstanceServer::Limits limits;
    limits.watchMs = 3600 * 1000;
    TInstanceServer server(limits);
    ASSERT_TRUE(server.Listen(SocketPath));
    int received = 0;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++received; });
    const QString folder = Dir.filePath(QStringLiteral("quaddle"));
    TInstanceServer inFolder(limits);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(inFolder.Listen(folder + QStringLiteral("/drop")));
    QObject::connect(&inFolder, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++received; });

    struct LossCase {
        const char* what;
        QString socket;
        std::function<void()> lose;
    };
    const LossCase cases[] = {
        {"removed", SocketPath, [&] { QFile::remove(SocketPath); }},
        {"replaced by a file", SocketPath,
         [&] {
             QFile::remove(SocketPath);
             QFile file(SocketPath);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"its folder removed, lock and all", folder + QStringLiteral("/drop"),
         [&] { QDir(folder).removeRecursively(); }},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.lose();
        EXPECT_FALSE(TInstanceServer::HandOver(c.socket, {"/m/a.wav"}, 0));
        const int before = received;
        // Tried until the server listens again; each try that fails ends at once.
        bool handed = false;
        EXPECT_TRUE(WaitFor([&] {
            if (!handed) {
                const OtherCopy copy(c.socket, {"/m/a.wav"});
                WaitFor([&] { return copy.Done(); });
                handed = copy.Handed();
            }
            return handed && received > before;
        }));
    }
    // The server that listens again is still the only one.
    TInstanceServer second;
    EXPECT_FALSE(second.Listen(folder + QStringLiteral("/drop")));
}

TEST_F(InstanceServerSocketTest, ClosingGivesThePlaceUpAtOnce) {
    TInstanceServer ending;
    ASSERT_TRUE(ending.Listen(SocketPath));
    EXPECT_TRUE(TInstanceServer::IsServed(SocketPath));
    ending.Close();
    EXPECT_FALSE(TInstanceServer::IsServed(SocketPath));
    EXPECT_FALSE(QFileInfo::exists(SocketPath));
    EXPECT_FALSE(TInstanceServer::HandOver(SocketPath, {"/m/a.wav"}, 0));
    TInstanceServer next;
    EXPECT_TRUE(next.Listen(SocketPath)) << "a later start serves in its place";
}

TEST_F(InstanceServerSocketTest, AStartWithoutFilesAsksTheRunningCopyToRaiseItsWindow) {
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath));
    QList<QPair<quint32, QByteArray>> raised;
    int dropped = 0;
    QObject::connect(&server, &TInstanceServer::RaiseRequested,
                     [&](quint32 time, const QByteArray& id) {
                         raised.append({time, id});
                     });
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++dropped; });

    std::atomic<bool> done{false};
    Delivery delivery = Delivery::Failed;
    std::thread secondCopy([&] {
        delivery = TInstanceServer::Deliver(SocketPath,
                                            TInstanceServer::EncodeRaise(42, "launcher-7_TIME42"));
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done && !raised.isEmpty(); }));
    secondCopy.join();

    EXPECT_EQ(delivery, Delivery::Taken);
    EXPECT_EQ(raised, (QList<QPair<quint32, QByteArray>>{{42, "launcher-7_TIME42"}}));
    EXPECT_EQ(dropped, 0);
}

TEST_F(InstanceServerSocketTest, ACopyThatDoesNotKnowARequestRefusesItAndTheSenderIsTold) {
    // An older copy: it reads the request, finds no list of paths in it, and closes the
    // connection unanswered.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(SocketPath).constData(),
                 sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const QByteArray request = TInstanceServer::EncodeRaise(42, {});
    std::thread olderCopy([&] {
        const int connection = ::accept(listening, nullptr, nullptr);
        QByteArray got;
        char buffer[64];
        for (ssize_t n = 1; n > 0 && got.size() < request.size();) {
            n = ::recv(connection, buffer, sizeof buffer, 0);
            got.append(buffer, std::max<ssize_t>(n, 0));
        }
        ::close(connection);
    });
    EXPECT_EQ(TInstanceServer::Deliver(SocketPath, request, 10000), Delivery::Refused);
    olderCopy.join();
    ::close(listening);
    ::unlink(QFile::encodeName(SocketPath).constData());
    EXPECT_EQ(TInstanceServer::Deliver(SocketPath, request, 0), Delivery::Failed)
        << "nobody listens";
}

TEST_F(InstanceServerSocketTest, AFolderOfAnotherUserIsRefusedAndTwoCopiesStillMeetElsewhere) {
    // A home so deep that a socket's path in it is longer than a socket's address may be.
    const QString home =
        Dir.filePath(QString(60, QLatin1Char('h')) + u'/' + QString(60, QLatin1Char('o')));
    const TInstanceServer::Places places{{},
                                         Dir.filePath(QStringLiteral("quaddle-shared")),
                                         home + QStringLiteral("/.cache/quaddle/host")};
    const QByteArray shared = QFile::encodeName(places.shared);
    const QString refused = QStringLiteral("quaddle: refused the socket folder ") + places.shared;
    const QString fallback = QStringLiteral("; the one-window socket is in ") + places.cache +
                             QStringLiteral(" instead");
    struct SquatCase {
        const char* what;
        std::function<void()> squat;
        QString problem;  // empty: the shared folder serves
    };
    const SquatCase cases[] = {
        {"the user's own", [&] { ::mkdir(shared.constData(), 0700); }, {}},
        {"another user's",
         [&] {
             ::mkdir(shared.constData(), 0700);
             ASSERT_EQ(::chown(shared.constData(), 65534, 65534), 0);
         },
         QStringLiteral(" (it belongs to another user)")},
        {"open to others",
         [&] {
             ::mkdir(shared.constData(), 0700);
             ::chmod(shared.constData(), 0755);
         },
         QStringLiteral(" (others may enter it)")},
        {"a link to a private folder",
         [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(Dir.path()).constData(), shared.constData()), 0);
         },
         QStringLiteral(" (not a folder)")},
    };
    for (const SquatCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (::geteuid() != 0 && std::strcmp(c.what, "another user's") == 0) {
            continue;  // giving a folder away needs root
        }
        ::unlink(shared.constData());
        QDir(places.shared).removeRecursively();
        c.squat();

        QString problem;
        const QString path = TInstanceServer::SocketPathIn(places, ":7", &problem);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            EXPECT_TRUE(path.startsWith(places.shared + u'/')) << path.toStdString();
        } else {
            EXPECT_EQ(problem, refused + c.problem + fallback);
            EXPECT_TRUE(path.startsWith(places.cache + u'/')) << path.toStdString();
        }

        // Two copies, each finding its place, meet there.
        TInstanceServer first;
        ASSERT_TRUE(first.Listen(path));
        int received = 0;
        QObject::connect(&first, &TInstanceServer::FilesReceived,
                         [&](const QList<QByteArray>&) { ++received; });
        const OtherCopy second(TInstanceServer::SocketPathIn(places, ":7"), {"/m/a.wav"});
        EXPECT_TRUE(WaitFor([&] { return second.Done() && received == 1; }));
        EXPECT_TRUE(second.Handed());
    }

    // With no place left, nothing is listened at, and the user is told.
    QString problem;
    EXPECT_EQ(TInstanceServer::SocketPathIn({{}, places.shared, {}}, ":7", &problem), QString());
    EXPECT_EQ(problem,
              refused + QStringLiteral(" (not a folder); a later start opens a window of its own"));
}

// A process of another user sends a well-formed message; the answer it got (or -1 when it could
// not connect at all).
int SendAsOtherUser(const QString& socketPath, const QByteArray& message) {
    const QByteArray path = QFile::encodeName(socketPath);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(1);
        }
        [[maybe_unused]] const ssize_t sent = ::write(fd, message.constData(), message.size());
        char answer[8] = {};
        const ssize_t got = ::read(fd, answer, sizeof answer);
        ::_exit(got > 0 ? 0 : 2);
    }
    int status = 0;
    WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstanceServerSocketTest, AnotherUserCannotConnectAndIsRefusedIfItCould) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath));
    int received = 0;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++received; });
    const QByteArray message = TInstanceServer::EncodeDrop({"/etc/passwd"});

    // The socket lies in a folder only its user can enter, and is the user's alone.
    EXPECT_EQ(SendAsOtherUser(SocketPath, message), 1) << "connected";

    // Were both opened to everyone, the server still asks the kernel who is calling.
    ::chmod(QFile::encodeName(Dir.path()).constData(), 0777);
    ::chmod(QFile::encodeName(SocketPath).constData(), 0777);
    EXPECT_EQ(SendAsOtherUser(SocketPath, message), 2) << "answered";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace quaddle
