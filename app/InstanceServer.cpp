#include "InstanceServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "UniqueFd.h"

namespace quaddle {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "quaddle.instance")

const QByteArray kDropHeader = QByteArrayLiteral("quaddle-drop ");
const QByteArray kRaiseHeader = QByteArrayLiteral("quaddle-raise ");
const std::array<QByteArray, 2> kHeaders = {kDropHeader, kRaiseHeader};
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

// Makes `path` a private folder, and the folders above it that are missing, or checks that it is
// one already: empty when it is, else why not ("belongs to another user").
QString WhyNotPrivate(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash > 0;
         slash = bytes.indexOf('/', slash + 1)) {
        ::mkdir(bytes.left(slash).constData(), 0700);  // what fails is told below
    }
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) {
        return QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status {};
    if (::lstat(bytes.constData(), &status) != 0) {
        return QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISDIR(status.st_mode)) {
        return QCoreApplication::translate("InstanceServer", "(not a folder)");
    }
    if (status.st_uid != ::getuid()) {
        return QCoreApplication::translate("InstanceServer", "(it belongs to another user)");
    }
    if ((status.st_mode & 077) != 0) {
        return QCoreApplication::translate("InstanceServer", "(others may enter it)");
    }
    return {};
}

// The peer's user, as the kernel saw it when the peer connected.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// A socket's address. A path too long for one is reached through its folder, held open for as
// long as the address lives ("/proc/self/fd/N/NAME"), so that a long home still has a socket.
class SocketAddress {
public:
    explicit SocketAddress(const QString& path) {
        QByteArray bytes = QFile::encodeName(path);
        const qsizetype slash = bytes.lastIndexOf('/');
        if (bytes.size() >= static_cast<qsizetype>(sizeof m_address.sun_path) && slash > 0) {
            m_folder.Reset(::open(bytes.left(slash).constData(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
            if (!m_folder.Valid()) {
                return;
            }
            bytes = "/proc/self/fd/" + QByteArray::number(m_folder.Get()) + bytes.mid(slash);
        }
        if (bytes.isEmpty() || bytes.size() >= static_cast<qsizetype>(sizeof m_address.sun_path)) {
            return;
        }
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        m_valid = true;
    }
    bool IsValid() const { return m_valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    static socklen_t Size() { return sizeof(sockaddr_un); }

private:
    sockaddr_un m_address{};
    TUniqueFd m_folder;
    bool m_valid = false;
};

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

TInstanceServer::Places TInstanceServer::SessionPlaces() {
    Places places;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolder(runtime)) {
        places.runtime = QFile::decodeName(runtime) + QStringLiteral("/quaddle");
    } else {
        places.shared = QStringLiteral("/tmp/quaddle-%1").arg(::getuid());
    }
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? QByteArray(user->pw_dir) : QByteArray();
        }
        cache = home.startsWith('/') ? home + "/.cache" : QByteArray();
    }
    char host[256] = {};
    if (!cache.isEmpty() && ::gethostname(host, sizeof host - 1) == 0) {
        // A home may be shared by several machines; a socket serves only its own.
        places.cache = QFile::decodeName(cache) + QStringLiteral("/quaddle/") +
                       SafeCharacters(QByteArray(host));
    }
    return places;
}

QString TInstanceServer::SocketPathIn(const Places& places, const QByteArray& display,
                                      QString* problem) {
    QString folder;
    QStringList refused;
    for (const QString& place : {places.runtime, places.shared, places.cache}) {
        if (place.isEmpty()) {
            continue;
        }
        const QString why = WhyNotPrivate(place);
        if (why.isEmpty()) {
            folder = place;
            break;
        }
        refused.append(
            QCoreApplication::translate("InstanceServer", "refused the socket folder %1 %2")
                .arg(place, why));
    }
    if (problem != nullptr) {
        problem->clear();
        if (!refused.isEmpty()) {
            // Said, since without it every later start would open a window of its own.
            const QString refusals = refused.join(QStringLiteral("; "));
            *problem =
                folder.isEmpty()
                    ? QCoreApplication::translate(
                          "InstanceServer", "quaddle: %1; a later start opens a window of its own")
                          .arg(refusals)
                    : QCoreApplication::translate(
                          "InstanceServer", "quaddle: %1; the one-window socket is in %2 instead")
                          .arg(refusals, folder);
        }
    }
    if (folder.isEmpty()) {
        return {};
    }
    QString path = folder + QLatin1Char('/') + SocketName(display);
    // A socket's path is short: a long host name is shortened to a digest of itself.
    if (QFile::encodeName(path).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
        const QString name = SocketName(display);
        const QByteArray digest =
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
        path = folder + QLatin1Char('/') + name.section(QLatin1Char('-'), 0, 1) +
               QStringLiteral("-h") + QLatin1String(digest);
    }
    return path;
}

QString TInstanceServer::DefaultSocketPath(const QByteArray& display, QString* problem) {
    return SocketPathIn(SessionPlaces(), display, problem);
}

QByteArray TInstanceServer::EncodeDrop(const QList<QByteArray>& paths) {
    QByteArray body;
    for (const QByteArray& path : paths) {
        body += path;
        body += '\0';
    }
    return kDropHeader + QByteArray::number(body.size()) + '\n' + body;
}

QByteArray TInstanceServer::EncodeRaise(quint32 time, const QByteArray& startupId) {
    QByteArray body = QByteArray::number(time);
    if (!startupId.isEmpty()) {
        body += ' ' + startupId;
    }
    return kRaiseHeader + QByteArray::number(body.size()) + '\n' + body;
}

bool TInstanceServer::IsStartupId(const QByteArray& id) {
    return id.size() <= kMaxStartupId && std::all_of(id.begin(), id.end(), [](char c) {
               return c > ' ' && c < 0x7f;  // printable ASCII, no space
           });
}

TInstanceServer::Received TInstanceServer::Decode(const QByteArray& bytes, Message& message) {
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0) {
        // The header is short; more than that is no header.
        const bool begun = std::any_of(kHeaders.begin(), kHeaders.end(), [&](const QByteArray& h) {
            return bytes.size() <= h.size() + 12 && h.startsWith(bytes.left(h.size()));
        });
        return begun ? Received::Incomplete : Received::Malformed;
    }
    const QByteArray header = bytes.left(newline);
    const auto kind = std::find_if(kHeaders.begin(), kHeaders.end(),
                                   [&](const QByteArray& h) { return header.startsWith(h); });
    if (kind == kHeaders.end()) {
        return Received::Malformed;
    }
    const bool isDrop = *kind == kDropHeader;
    const QByteArray digits = header.mid(kind->size());
    bool isNumber =
        !digits.isEmpty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const qint64 length = isNumber ? digits.toLongLong() : -1;
    if (!isNumber || length > (isDrop ? kMaxMessage : kMaxStartupId + 12)) {
        return Received::Malformed;
    }
    const QByteArray body = bytes.mid(newline + 1);
    if (body.size() < length) {
        return Received::Incomplete;
    }
    if (body.size() > length) {
        return Received::Malformed;
    }
    return isDrop ? DecodeDropBody(body, message) : DecodeRaiseBody(body, message);
}

TInstanceServer::Received TInstanceServer::DecodeDropBody(const QByteArray& body,
                                                          Message& message) {
    if (!body.isEmpty() && !body.endsWith('\0')) {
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
    message = Message{Message::Kind::Drop, found, 0, {}};
    return Received::Whole;
}

TInstanceServer::Received TInstanceServer::DecodeRaiseBody(const QByteArray& body,
                                                           Message& message) {
    // "TIME" or "TIME STARTUP-ID"
    const qsizetype space = body.indexOf(' ');
    const QByteArray digits = space < 0 ? body : body.left(space);
    const QByteArray id = space < 0 ? QByteArray() : body.mid(space + 1);
    bool isNumber =
        !digits.isEmpty() && digits.size() <= 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const qulonglong time = isNumber ? digits.toULongLong(&isNumber) : 0;
    if (!isNumber || time > 0xFFFFFFFFULL || (space >= 0 && id.isEmpty()) || !IsStartupId(id)) {
        return Received::Malformed;
    }
    message = Message{Message::Kind::Raise, {}, static_cast<quint32>(time), id};
    return Received::Whole;
}

bool TInstanceServer::HandOver(const QString& socketPath, const QList<QByteArray>& paths,
                               int timeoutMs) {
    return Deliver(socketPath, EncodeDrop(paths), timeoutMs) == Delivery::Taken;
}

TInstanceServer::Delivery TInstanceServer::Deliver(const QString& socketPath,
                                                   const QByteArray& message, int timeoutMs) {
    const SocketAddress address(socketPath);
    if (!address.IsValid()) {
        return Delivery::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int connected = -1;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return Delivery::Failed;
        }
        if (::connect(fd, address.Get(), SocketAddress::Size()) == 0) {
            connected = fd;
            break;
        }
        const int error = errno;
        ::close(fd);
        // A full queue: the server is busy, or flooded, and takes its queue in turn. Anything
        // else means that nobody listens there.
        if ((error != EAGAIN && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            return Delivery::Failed;
        }
        ::poll(nullptr, 0, kConnectRetryMs);
    }
    const TUniqueFd socket(connected);

    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t written =
            ::send(socket.Get(), message.constData() + sent,
                   static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if ((written < 0 && errno != EAGAIN && errno != EINTR) ||
                   !WaitFor(socket.Get(), POLLOUT, deadline)) {
            return Delivery::Failed;
        }
    }
    QByteArray answer;
    while (answer.size() < kTaken.size()) {
        char buffer[8];
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            answer.append(buffer, got);
        } else if (got == 0) {
            // Closed without a word after the whole message: a server that does not take it.
            return answer.isEmpty() ? Delivery::Refused : Delivery::Failed;
        } else if ((errno != EAGAIN && errno != EINTR) ||
                   !WaitFor(socket.Get(), POLLIN, deadline)) {
            break;
        }
    }
    return answer == kTaken ? Delivery::Taken : Delivery::Failed;
}

bool TInstanceServer::IsServed(const QString& socketPath) {
    const QByteArray lockPath = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const TUniqueFd lock(::open(lockPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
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
    m_watch.setSingleShot(true);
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
    CheckSocketFile();  // watches the folder from now on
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
    const SocketAddress address(m_path);
    if (!address.IsValid()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    if (::bind(fd, address.Get(), SocketAddress::Size()) != 0 ||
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
    if (m_folderNotifier != nullptr) {
        // Its signal may be what called.
        m_folderNotifier->setEnabled(false);
        m_folderNotifier->deleteLater();
        m_folderNotifier = nullptr;
    }
    if (m_inotifyFd >= 0) {
        ::close(m_inotifyFd);
        m_inotifyFd = -1;
        m_watchDescriptor = -1;
    }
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
    Message message;
    switch (Decode(connection->Bytes, message)) {
        case Received::Incomplete:
            // What arrived by the deadline is all there is: a real message is sent at once.
            if (ended || deadline) {
                Finish(connection);
            }
            return;
        case Received::Malformed:
            qCWarning(lcInstance) << "refused a message that is neither a list of absolute paths "
                                     "nor a request to raise the window";
            Finish(connection);
            return;
        case Received::Whole: {
            // Taken only once the sender has been told: one that gave up meanwhile will try again
            // or start a window of its own, and its files must not run twice.
            const bool told =
                ::send(connection->Descriptor, kTaken.constData(),
                       static_cast<std::size_t>(kTaken.size()), MSG_NOSIGNAL) == kTaken.size();
            Finish(connection);
            if (told) {
                // The sender is answered before the drop runs: it never waits for a batch.
                QMetaObject::invokeMethod(
                    this,
                    [this, message] {
                        if (message.kind == Message::Kind::Raise) {
                            Q_EMIT RaiseRequested(message.time, message.startupId);
                        } else {
                            Q_EMIT FilesReceived(message.paths);
                        }
                    },
                    Qt::QueuedConnection);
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

bool TInstanceServer::IsOwnSocketFile() const {
    const QByteArray path = QFile::encodeName(m_path);
    struct stat status {};
    return m_listenFd >= 0 && ::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_dev == m_socketDevice && status.st_ino == m_socketInode;
}

bool TInstanceServer::WatchFolder() {
    if (m_inotifyFd < 0) {
        m_inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotifyFd < 0) {
            return false;
        }
        m_folderNotifier = new QSocketNotifier(m_inotifyFd, QSocketNotifier::Read, this);
        connect(m_folderNotifier, &QSocketNotifier::activated, this,
                &TInstanceServer::FolderChanged);
    }
    // The folder may be a new one of the same name: the watch goes with the folder there now.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).path());
    const int watch =
        ::inotify_add_watch(m_inotifyFd, folder.constData(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (m_watchDescriptor >= 0 && watch != m_watchDescriptor) {
        ::inotify_rm_watch(m_inotifyFd, m_watchDescriptor);
    }
    m_watchDescriptor = watch;
    return watch >= 0;
}

void TInstanceServer::FolderChanged() {
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    bool concerned = false;
    for (;;) {
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(m_inotifyFd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The socket file, the folder itself, or events lost: anything else in the folder
            // (another display's socket, a lock) leaves this socket as it is.
            concerned = concerned || (event->mask & IN_Q_OVERFLOW) != 0 ||
                        (event->wd == m_watchDescriptor &&
                         ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 ||
                          (event->len > 0 && name == event->name)));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (concerned) {
        CheckSocketFile();
    }
}

void TInstanceServer::CheckSocketFile() {
    if (m_path.isEmpty()) {
        return;  // closed meanwhile
    }
    if (!IsOwnSocketFile()) {
        // The socket file was removed or replaced (a cleaner of temporary files, a mistaken rm):
        // without it a later start would open a second window, so the server listens again.
        // Its folder, and with it the lock, may have gone too; another copy that has taken the
        // lock meanwhile serves from now on.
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
            if (!WhyNotPrivate(QFileInfo(m_path).path()).isEmpty()) {
                m_watch.start();  // tried again shortly
                return;
            }
            if (!TakeLock()) {
                qCWarning(lcInstance) << "another copy serves at" << m_path;
                Close();
                return;
            }
        }
        Bind();
    }
    // From now on a change in the folder is told as it happens, and nothing is looked at while
    // nothing changes. A folder that cannot be watched, or a socket that could not be made, is
    // looked at again shortly; a change between the look above and the watch, at once.
    if (!WatchFolder() || !IsOwnSocketFile()) {
        m_watch.start();
    }
}

}  // namespace quaddle
