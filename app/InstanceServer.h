#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <vector>

class QSocketNotifier;

namespace quaddle {

// One drop window per user and X display: the first Quaddle listens on a local socket that only
// its user can reach, and a later "quaddle FILE..." on the same display hands its files over as a
// drop and ends.
//
// The socket lies in a folder that only the user can enter ($XDG_RUNTIME_DIR/quaddle, or a
// private folder under /tmp), and the server also checks that each peer runs as the same user.
// Beside the socket, a lock held for as long as the server runs says that it runs: a copy that
// cannot take the lock never takes the socket's place. A message is "quaddle-drop <length>\n"
// followed by <length> bytes of absolute paths, each ended by a NUL byte (paths are bytes,
// whatever their encoding); anything else is refused, logged and never acted on.
//
// The server never gives up its socket: a connection it cannot take now (no file descriptor
// left) waits in the kernel's queue, it takes only so many at once, closes those that do not
// deliver a message soon, and listens again when its socket file has gone.
class TInstanceServer : public QObject {
    Q_OBJECT

public:
    // How much the server takes on. A real hand-over is one small message, answered at once.
    struct Limits {
        int connections = 32;   // open at once; the rest wait in the kernel's queue meanwhile
        int backlog = 16;       // that queue; a connect finding it full is refused for now
        int lifetimeMs = 2000;  // from a connection's acceptance to its whole message
        int retryMs = 100;      // the pause after running out of file descriptors
        int watchMs = 1000;     // how often the socket file is looked at
    };

    // Time a later copy gives the running one to take its files, while that one is busy or
    // flooded with connections.
    static constexpr int kHandOverMs = 30000;

    // The socket's name for an X display (as DISPLAY gives it): ":0", ":0.0", "unix:0" and
    // "/tmp/.X11-unix/X0" are one display; another host, "localhost" too, is kept; only letters,
    // digits, '.', '-' and '_' appear.
    static QString SocketName(const QByteArray& display);
    // The socket of this user on `display`, or empty when no private folder can be had.
    static QString DefaultSocketPath(const QByteArray& display);

    // The message that hands `paths` over.
    static QByteArray EncodeDrop(const QList<QByteArray>& paths);
    // What the bytes received so far hold: a whole message (its paths), not yet a whole one, or
    // something that is no such message.
    enum class Received { Paths, Incomplete, Malformed };
    static Received DecodeDrop(const QByteArray& bytes, QList<QByteArray>& paths);

    // Hands `paths` to the Quaddle listening at `socketPath`. True once it has taken them; false
    // when none listens there, or it did not take them within `timeoutMs`. A server whose queue
    // is full is tried again until then.
    static bool HandOver(const QString& socketPath, const QList<QByteArray>& paths,
                         int timeoutMs = kHandOverMs);

    // Whether a server runs for `socketPath`, answering now or not.
    static bool IsServed(const QString& socketPath);

    explicit TInstanceServer(QObject* parent = nullptr);
    explicit TInstanceServer(const Limits& limits, QObject* parent = nullptr);
    ~TInstanceServer() override;

    TInstanceServer(const TInstanceServer&) = delete;
    TInstanceServer& operator=(const TInstanceServer&) = delete;

    // Starts listening; false when another server runs there already (or the socket cannot be
    // made). A socket left by a Quaddle that died is replaced.
    bool Listen(const QString& socketPath);
    // Stops at once: the socket file goes and the lock is given up, so that a later start runs a
    // window of its own. Connections not yet handled are closed.
    void Close();

    bool IsListening() const { return m_listenFd >= 0; }
    int OpenConnections() const { return static_cast<int>(m_connections.size()); }

Q_SIGNALS:
    // A well-formed message from this user's own process: its files, to be dropped.
    void FilesReceived(const QList<QByteArray>& paths);

private:
    class TConnection;

    bool TakeLock();
    bool Bind();
    void Unbind(bool removeSocketFile);
    void UpdateAccepting();
    void AcceptPending();
    void Take(int fd);
    void Read(TConnection* connection, bool deadline);
    void Finish(TConnection* connection);
    void CheckSocketFile();

    Limits m_limits;
    QString m_path;
    int m_lockFd = -1;
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;  // the socket file this server made
    ino_t m_socketInode = 0;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer m_retry;
    QTimer m_watch;
    bool m_acceptFailing = false;  // told once per spell
    std::vector<TConnection*> m_connections;
};

}  // namespace quaddle
