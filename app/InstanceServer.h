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
// cannot take the lock never takes the socket's place. A connection carries one message, and
// the server answers "ok\n" to one it takes:
//  - "quaddle-drop <length>\n" followed by <length> bytes of absolute paths, each ended by a
//    NUL byte (paths are bytes, whatever their encoding): files to convert as one drop;
//  - "quaddle-raise <length>\n" followed by <length> bytes "<time>" or "<time> <startup id>": a
//    start without files, asking for the window to be raised and activated. <time> is the X
//    server time of the start in decimal (0: unknown), the startup id that of the start's
//    startup notification, printable ASCII without spaces.
// Anything else is refused, logged and never acted on: the connection is closed unanswered. A
// copy older than the raise message refuses it so, and keeps running as it was.
//
// The server never gives up its socket: a connection it cannot take now (no file descriptor
// left) waits in the kernel's queue, it takes only so many at once, closes those that do not
// deliver a message soon, and listens again as soon as its socket file has gone.
class TInstanceServer : public QObject {
    Q_OBJECT

public:
    // How much the server takes on. A real hand-over is one small message, answered at once.
    struct Limits {
        int connections = 32;   // open at once; the rest wait in the kernel's queue meanwhile
        int backlog = 16;       // that queue; a connect finding it full is refused for now
        int lifetimeMs = 2000;  // from a connection's acceptance to its whole message
        int retryMs = 100;      // the pause after running out of file descriptors
        int watchMs = 1000;     // before another look, when a look could not listen again
    };

    // Time a later copy gives the running one to take its files, while that one is busy or
    // flooded with connections.
    static constexpr int kHandOverMs = 30000;

    // The socket's name for an X display (as DISPLAY gives it): ":0", ":0.0", "unix:0" and
    // "/tmp/.X11-unix/X0" are one display; another host, "localhost" too, is kept; only letters,
    // digits, '.', '-' and '_' appear.
    static QString SocketName(const QByteArray& display);
    // The folders that may hold this user's sockets, tried in this order: one in the session's
    // runtime folder or, without a private one, one of the user's in /tmp; and should that one
    // be refused (another user may make the name first), one in the user's cache folder, named
    // for the machine, since a home may be shared.
    struct Places {
        QString runtime;  // empty without a private $XDG_RUNTIME_DIR
        QString shared;   // empty with one
        QString cache;    // empty without a home
    };
    static Places SessionPlaces();
    // The socket of this user on `display` in the first of `places` that is, or can be made, a
    // folder of the user's that nobody else may enter; empty when none is. Folders refused on
    // the way are told in `problem`, one line for standard error.
    static QString SocketPathIn(const Places& places, const QByteArray& display,
                                QString* problem = nullptr);
    // The same in this session's places.
    static QString DefaultSocketPath(const QByteArray& display, QString* problem = nullptr);

    // A message, as the server takes it.
    struct Message {
        enum class Kind { Drop, Raise } kind = Kind::Drop;
        QList<QByteArray> paths;  // Drop: the files
        quint32 time = 0;         // Raise: the X server time of the start; 0: unknown
        QByteArray startupId;     // Raise: the start's startup id; may be empty
    };
    // The longest startup id a message carries.
    static constexpr qsizetype kMaxStartupId = 1024;

    // The message that hands `paths` over.
    static QByteArray EncodeDrop(const QList<QByteArray>& paths);
    // The message that asks for the window; `startupId` must pass IsStartupId.
    static QByteArray EncodeRaise(quint32 time, const QByteArray& startupId);
    // Whether `id` may travel as a startup id: printable ASCII without spaces, not too long.
    static bool IsStartupId(const QByteArray& id);
    // What the bytes received so far hold: a whole message, not yet a whole one, or something
    // that is no such message.
    enum class Received { Whole, Incomplete, Malformed };
    static Received Decode(const QByteArray& bytes, Message& message);

    // Sends `message` to the Quaddle listening at `socketPath`: Taken once it has answered;
    // Refused when it closed the connection unanswered after the whole message (a copy that does
    // not know the message); Failed when none listens there, or it did not answer within
    // `timeoutMs`. A server whose queue is full is tried again until then.
    enum class Delivery { Taken, Refused, Failed };
    static Delivery Deliver(const QString& socketPath, const QByteArray& message,
                            int timeoutMs = kHandOverMs);
    // Hands `paths` over: true once the running Quaddle has taken them.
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
    // A start without files: the window is to be raised and activated, as of `time`.
    void RaiseRequested(quint32 time, const QByteArray& startupId);

private:
    class TConnection;

    static Received DecodeDropBody(const QByteArray& body, Message& message);
    static Received DecodeRaiseBody(const QByteArray& body, Message& message);

    bool TakeLock();
    bool Bind();
    void Unbind(bool removeSocketFile);
    void UpdateAccepting();
    void AcceptPending();
    void Take(int fd);
    void Read(TConnection* connection, bool deadline);
    void Finish(TConnection* connection);
    void CheckSocketFile();
    bool IsOwnSocketFile() const;
    bool WatchFolder();
    void FolderChanged();

    Limits m_limits;
    QString m_path;
    int m_lockFd = -1;
    int m_listenFd = -1;
    dev_t m_socketDevice = 0;  // the socket file this server made
    ino_t m_socketInode = 0;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer m_retry;
    QTimer m_watch;        // another look soon, while the socket cannot be watched
    int m_inotifyFd = -1;  // watches the socket's folder
    int m_watchDescriptor = -1;
    QSocketNotifier* m_folderNotifier = nullptr;
    bool m_acceptFailing = false;  // told once per spell
    std::vector<TConnection*> m_connections;
};

}  // namespace quaddle
