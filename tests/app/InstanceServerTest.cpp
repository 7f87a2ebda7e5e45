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

struct MessageCase {
    const char* what;
    QByteArray bytes;
    Received expected;
    QList<QByteArray> paths;
};

TEST(InstanceServerTest, OnlyAWholeListOfAbsolutePathsIsTaken) {
    const QByteArray two = TInstanceServer::EncodeDrop({"/m/a\xFF.wav", "/m/b c.wav"});
    const MessageCase cases[] = {
        {"two paths, one no UTF-8", two, Received::Paths, {"/m/a\xFF.wav", "/m/b c.wav"}},
        {"no paths", TInstanceServer::EncodeDrop({}), Received::Paths, {}},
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
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> paths;
        EXPECT_EQ(TInstanceServer::DecodeDrop(c.bytes, paths), c.expected);
        EXPECT_EQ(paths, c.paths);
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
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(SocketPath));
    int received = 0;
    QObject::connect(&server, &TInstanceServer::FilesReceived,
                     [&](const QList<QByteArray>&) { ++received; });
    const QString folder = Dir.filePath(QStringLiteral("quaddle"));
    TInstanceServer inFolder;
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
