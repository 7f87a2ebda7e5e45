#include "InstanceServer.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace quaddle {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "quaddle.instance")

const QByteArray kHeader = QByteArrayLiteral("quaddle-drop ");
const QByteArray kTaken = QByteArrayLiteral("ok\n");
// Far more than any drop's list of paths; a peer that sends more is refused.
constexpr qint64 kMaxMessage = 16 * 1024 * 1024;
constexpr int kTimeoutMs = 10000;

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
bool PeerIsThisUser(const QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

}  // namespace

QString TInstanceServer::DefaultSocketPath() {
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
    return folder + QStringLiteral("/drop");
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

bool TInstanceServer::HandOver(const QString& socketPath, const QList<QByteArray>& paths) {
    if (socketPath.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return false;
    }
    socket.write(EncodeDrop(paths));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kTimeoutMs)) {
    }
    QByteArray answer;
    while (answer.size() < kTaken.size() && socket.waitForReadyRead(kTimeoutMs)) {
        answer += socket.readAll();
    }
    return answer == kTaken;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& socketPath) {
    if (socketPath.isEmpty()) {
        return false;
    }
    // Asked first: a server made with access options takes the path over even while another
    // listens there.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(kTimeoutMs)) {
        return false;
    }
    // What is left there belongs to a Quaddle that died.
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
    return true;
}

void TInstanceServer::Accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(socket)) {
            qCWarning(lcInstance) << "refused a connection from another user";
            socket->abort();
            continue;
        }
        // A peer that never finishes its message is not waited for.
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
        auto bytes = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, bytes] {
            *bytes += socket->readAll();
            QList<QByteArray> paths;
            switch (DecodeDrop(*bytes, paths)) {
                case Received::Incomplete:
                    return;
                case Received::Malformed:
                    qCWarning(lcInstance) << "refused a message that is no list of absolute paths";
                    socket->abort();
                    return;
                case Received::Paths:
                    socket->write(kTaken);
                    socket->flush();
                    socket->disconnectFromServer();
                    // The sender is answered before the drop runs: it never waits for a batch.
                    QMetaObject::invokeMethod(
                        this, [this, paths] { Q_EMIT FilesReceived(paths); }, Qt::QueuedConnection);
                    return;
            }
        });
    }
}

}  // namespace quaddle
