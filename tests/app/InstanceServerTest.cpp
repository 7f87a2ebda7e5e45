#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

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
