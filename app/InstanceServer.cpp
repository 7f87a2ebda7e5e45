#include "InstanceServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace quaddle {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "quaddle.instance")

const QByteArray kHeader = QByteArrayLiteral("quaddle-drop ");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
// Far more than any drop's list of paths; a peer that sends more is refused.
constexpr qint64 kMaxMessage = 16 * 1024 * 1024;
// How often a client tries again while the server's queue is full.
constexpr int kConnectRetryMs = 20;

// A folder that exists, is no link, belongs to this user and lets no one else in.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

// Makes `path` a private folder, or checks that it is one already.
bool PrivateFolder(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(bytes);
}

// The peer's user, as the kernel saw it when the peer connected.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The socket's address; false when the path is too long for one.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray bytes = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

// Letters, digits, '.' and '-' as they are; any other byte as '_' and two hex digits.
QString SafeCharacters(const QByteArray& bytes) {
    QString safe;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '.' || byte == '-') {
            safe += QLatin1Char(c);
        } else {
            safe += QStringLiteral("_%1").arg(byte, 2, 16, QLatin1Char('0'));
        }
    }
    return safe;
}

// Waits until `events` on `fd`, or `deadline`; false when the time is up or the wait failed.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

// One accepted connection: the bytes received so far, and the time it has left.
class TInstanceServer::TConnection : public QObject {
public:
    TConnection(int fd, QObject* parent) : QObject(parent), Descriptor(fd) {}
    int Descriptor;
    QByteArray Bytes;
    QSocketNotifier* Readable = nullptr;
    QTimer* Deadline = nullptr;
};

QString TInstanceServer::SocketName(const QByteArray& display) {
    QByteArray name = display;
    // The forms that name the local server of display N through its socket: "unix:N",
    // "unix/:N" and the socket's own path. Any other host is reached over TCP, and may be
    // another server than the local one of that number ("localhost:10" of a forwarded
    // ssh session): it keeps a socket of its own.
    static const QByteArray kLocalSockets = QByteArrayLiteral("/tmp/.X11-unix/X");
    if (name.startsWith("unix/")) {
        // The unix protocol: the local socket, whatever the host.
        const qsizetype colon = name.lastIndexOf(':');
        name = colon < 0 ? QByteArray() : name.mid(colon);
    } else if (name.startsWith("unix:")) {
        name.remove(0, name.startsWith("unix:/") ? 5 : 4);
    }
    if (name.startsWith(kLocalSockets)) {
        name = ':' + name.mid(kLocalSockets.size());
    }
    // [host]:number[.screen]; the screen does not change the display.
    const qsizetype colon = name.lastIndexOf(':');
    const QByteArray number = colon < 0 ? QByteArray() : name.mid(colon + 1).split('.').first();
    bool isNumber = !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const uint value = isNumber ? number.toUInt(&isNumber) : 0;  // ":00" is ":0"
    if (!isNumber) {
        // No display name X would take; it still gets a socket of its own.
        return QStringLiteral("drop-x") + SafeCharacters(display);
    }
    const QByteArray host = name.left(colon);
    QString socket = QStringLiteral("drop-%1").arg(value);
    if (!host.isEmpty()) {
        socket += QLatin1Char('-') + SafeCharacters(host);
    }
    return socket;
}

QString TInstanceServer::DefaultSocketPath(const QByteArray& display) {
    QString folder;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolder(runtime)) {
        folder = QFile::decodeName(runtime) + QStringLiteral("/quaddle");
    } else {
        folder = QStringLiteral("/tmp/quaddle-%1").arg(::getuid());
    }
    if (!PrivateFolder(folder)) {
        return {};
    }
    QString path = folder + QLatin1Char('/') + SocketName(display);
    sockaddr_un address{};
    // A socket's path is short: a long host name is shortened to a digest of itself.
    if (!SocketAddress(path, address)) {
        const QString name = SocketName(display);
        const QByteArray digest =
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
        path = folder + QLatin1Char('/') + name.section(QLatin1Char('-'), 0, 1) +
               QStringLiteral("-h") + QLatin1String(digest);
    }
    return path;
}

QByteArray TInstanceServer::EncodeDrop(const QList<QByteArray>& paths) {
    QByteArray body;
    for (const QByteArray& path : paths) {
        body += path;
        body += '\0';
    }
    return kHeader + QByteArray::number(body.size()) + '\n' + body;
}

TInstanceServer::Received TInstanceServer::DecodeDrop(const QByteArray& bytes,
                                                      QList<QByteArray>& paths) {
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0) {
        // The header is short; more than that is no header.
        return bytes.size() <= kHeader.size() + 12 && kHeader.startsWith(bytes.left(kHeader.size()))
                   ? Received::Incomplete
                   : Received::Malformed;
    }
    const QByteArray header = bytes.left(newline);
    const QByteArray digits = header.mid(kHeader.size());
    bool isNumber =
        !digits.isEmpty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const qint64 length = isNumber ? digits.toLongLong() : -1;
    if (!header.startsWith(kHeader) || !isNumber || length > kMaxMessage) {
        return Received::Malformed;
    }
    const QByteArray body = bytes.mid(newline + 1);
    if (body.size() < length) {
        return Received::Incomplete;
    }
    if (body.size() > length || (length > 0 && !body.endsWith('\0'))) {
        return Received::Malformed;
    }
    QList<QByteArray> found;
    qsizetype start = 0;
    while (start < body.size()) {
        const qsizetype end = body.indexOf('\0', start);
        const QByteArray path = body.mid(start, end - start);
        if (!path.startsWith('/')) {
            return Received::Malformed;  // empty or relative: the sender must make it absolute
        }
        found.append(path);
        start = end + 1;
    }
    paths = found;
    return Received::Paths;
}

bool TInstanceServer::HandOver(const QString& socketPath, const QList<QByteArray>& paths,
                               int timeoutMs) {
    sockaddr_un address{};
    if (!SocketAddress(socketPath, address)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int connected = -1;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected = fd;
            break;
        }
        const int error = errno;
        ::close(fd);
        // A full queue: the server is busy, or flooded, and takes its queue in turn. Anything
        // else means that nobody listens there.
        if ((error != EAGAIN && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ::poll(nullptr, 0, kConnectRetryMs);
    }
    const Fd socket(connected);

    const QByteArray message = EncodeDrop(paths);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t written =
            ::send(socket.Get(), message.constData() + sent,
                   static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if ((written < 0 && errno != EAGAIN && errno != EINTR) ||
                   !WaitFor(socket.Get(), POLLOUT, deadline)) {
            return false;
        }
    }
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        char buffer[8];
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR) ||
                   !WaitFor(socket.Get(), POLLIN, deadline)) {
            break;
        }
    }
    return answer == kTaken;
}

bool TInstanceServer::IsServed(const QString& socketPath) {
    const QByteArray lockPath = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const Fd lock(::open(lockPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (lock.Get() < 0) {
        return false;
    }
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(lock.Get(), LOCK_UN);
    return false;
}

TInstanceServer::TInstanceServer(QObject* parent) : TInstanceServer(Limits(), parent) {}

TInstanceServer::TInstanceServer(const Limits& limits, QObject* parent)
    : QObject(parent), m_limits(limits) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(m_limits.retryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        UpdateAccepting();
        AcceptPending();
    });
    m_watch.setInterval(m_limits.watchMs);
    connect(&m_watch, &QTimer::timeout, this, &TInstanceServer::CheckSocketFile);
}

TInstanceServer::~TInstanceServer() {
    Close();
}

bool TInstanceServer::Listen(const QString& socketPath) {
    if (socketPath.isEmpty() || !m_path.isEmpty()) {
        return false;
    }
    m_path = socketPath;
    if (!TakeLock()) {
        m_path.clear();
        return false;
    }
    // Whatever lies at the path now was left by a copy that died: a running one holds the lock.
    if (!Bind()) {
        Close();
        return false;
    }
    m_watch.start();
    return true;
}

bool TInstanceServer::TakeLock() {
    const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
    const int fd =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
    m_lockFd = fd;
    return true;
}

bool TInstanceServer::Bind() {
    sockaddr_un address{};
    if (!SocketAddress(m_path, address)) {
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, m_limits.backlog) != 0 ||
        ::lstat(path.constData(), &status) != 0) {
        qCWarning(lcInstance) << "cannot listen at" << m_path << ":" << std::strerror(errno);
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketDevice = status.st_dev;
    m_socketInode = status.st_ino;
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &TInstanceServer::AcceptPending);
    UpdateAccepting();
    return true;
}

void TInstanceServer::Unbind(bool removeSocketFile) {
    if (m_listenFd < 0) {
        return;
    }
    m_acceptNotifier->setEnabled(false);
    m_acceptNotifier->deleteLater();
    m_acceptNotifier = nullptr;
    m_retry.stop();
    ::close(m_listenFd);
    m_listenFd = -1;
    // Only this server's own socket file: one put in its place is not ours to remove.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    if (removeSocketFile && ::lstat(path.constData(), &status) == 0 &&
        status.st_dev == m_socketDevice && status.st_ino == m_socketInode) {
        ::unlink(path.constData());
    }
}

void TInstanceServer::Close() {
    m_watch.stop();
    Unbind(true);
    while (!m_connections.empty()) {
        Finish(m_connections.back());
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_path.clear();
}

void TInstanceServer::UpdateAccepting() {
    if (m_acceptNotifier != nullptr) {
        // At the bound, or out of descriptors, the kernel holds the rest in the queue; once the
        // queue is full it refuses further connects for the time being.
        m_acceptNotifier->setEnabled(OpenConnections() < m_limits.connections &&
                                     !m_retry.isActive());
    }
}

void TInstanceServer::AcceptPending() {
    while (m_listenFd >= 0 && OpenConnections() < m_limits.connections && !m_retry.isActive()) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            m_acceptFailing = false;
            Take(fd);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            break;  // nobody waits
        }
        if (error == EINTR || error == ECONNABORTED) {
            continue;  // that one gave up; the next may not have
        }
        // Out of file descriptors or memory, most likely because of a flood of connections: the
        // server stays, the queue waits, and accepting is tried again shortly.
        if (!m_acceptFailing) {
            qCWarning(lcInstance) << "cannot take a connection for now:" << std::strerror(error);
            m_acceptFailing = true;
        }
        m_retry.start();
        break;
    }
    UpdateAccepting();
}

void TInstanceServer::Take(int fd) {
    if (!PeerIsThisUser(fd)) {
        qCWarning(lcInstance) << "refused a connection from another user";
        ::close(fd);
        return;
    }
    auto* connection = new TConnection(fd, this);
    m_connections.push_back(connection);
    connection->Readable = new QSocketNotifier(fd, QSocketNotifier::Read, connection);
    connect(connection->Readable, &QSocketNotifier::activated, this,
            [this, connection] { Read(connection, false); });
    // A peer that never finishes its message, or sends nothing at all, is not waited for.
    connection->Deadline = new QTimer(connection);
    connection->Deadline->setSingleShot(true);
    connect(connection->Deadline, &QTimer::timeout, this,
            [this, connection] { Read(connection, true); });
    connection->Deadline->start(m_limits.lifetimeMs);
}

void TInstanceServer::Read(TConnection* connection, bool deadline) {
    if (std::find(m_connections.begin(), m_connections.end(), connection) == m_connections.end()) {
        return;  // finished already; only its deletion is pending
    }
    bool ended = false;
    for (;;) {
        char buffer[65536];
        const ssize_t got = ::recv(connection->Descriptor, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection->Bytes.append(buffer, got);
            if (connection->Bytes.size() > kMaxMessage + 64) {
                break;  // more than any message: refused below
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    QList<QByteArray> paths;
    switch (DecodeDrop(connection->Bytes, paths)) {
        case Received::Incomplete:
            // What arrived by the deadline is all there is: a real message is sent at once.
            if (ended || deadline) {
                Finish(connection);
            }
            return;
        case Received::Malformed:
            qCWarning(lcInstance) << "refused a message that is no list of absolute paths";
            Finish(connection);
            return;
        case Received::Paths: {
            // Taken only once the sender has been told: one that gave up meanwhile will try again
            // or start a window of its own, and its files must not run twice.
            const bool told =
                ::send(connection->Descriptor, kTaken.constData(),
                       static_cast<std::size_t>(kTaken.size()), MSG_NOSIGNAL) == kTaken.size();
            Finish(connection);
            if (told) {
                // The sender is answered before the drop runs: it never waits for a batch.
                QMetaObject::invokeMethod(
                    this, [this, paths] { Q_EMIT FilesReceived(paths); }, Qt::QueuedConnection);
            }
            return;
        }
    }
}

void TInstanceServer::Finish(TConnection* connection) {
    const auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found == m_connections.end()) {
        return;
    }
    m_connections.erase(found);
    connection->Readable->setEnabled(false);
    connection->Deadline->stop();
    ::close(connection->Descriptor);
    // Its notifier or timer may be what called: deleted once they have returned.
    connection->deleteLater();
    UpdateAccepting();
}

void TInstanceServer::CheckSocketFile() {
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    if (m_listenFd >= 0 && ::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
        status.st_dev == m_socketDevice && status.st_ino == m_socketInode) {
        return;
    }
    // The socket file was removed or replaced (a cleaner of temporary files, a mistaken rm):
    // without it a later start would open a second window, so the server listens again. Its
    // folder, and with it the lock, may have gone too; another copy that has taken the lock
    // meanwhile serves from now on.
    if (m_listenFd >= 0) {
        qCWarning(lcInstance) << "the socket file" << m_path << "has gone; listening again";
        Unbind(false);
    }
    const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
    struct stat lockFile {};
    struct stat held {};
    const bool lockIsOurs = ::stat(lockPath.constData(), &lockFile) == 0 &&
                            ::fstat(m_lockFd, &held) == 0 && lockFile.st_dev == held.st_dev &&
                            lockFile.st_ino == held.st_ino;
    if (!lockIsOurs) {
        if (!PrivateFolder(QFileInfo(m_path).path())) {
            return;  // tried again at the next look
        }
        if (!TakeLock()) {
            qCWarning(lcInstance) << "another copy serves at" << m_path;
            Close();
            return;
        }
    }
    Bind();  // tried again at the next look when it fails
}

}  // namespace quaddle
