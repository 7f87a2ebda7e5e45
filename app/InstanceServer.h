#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace quaddle {

// One drop window per user session: the first Quaddle listens on a local socket that only its
// user can reach, and a later "quaddle FILE..." hands its files over as a drop and ends.
//
// The socket lies in a folder that only the user can enter ($XDG_RUNTIME_DIR/quaddle, or a
// private folder under /tmp), and the server also checks that each peer runs as the same user.
// A message is "quaddle-drop <length>\n" followed by <length> bytes of absolute paths, each ended
// by a NUL byte (paths are bytes, whatever their encoding); anything else is refused, logged and
// never acted on.
class TInstanceServer : public QObject {
    Q_OBJECT

public:
    // The socket of this user's session, or empty when no private folder can be had.
    static QString DefaultSocketPath();

    // The message that hands `paths` over.
    static QByteArray EncodeDrop(const QList<QByteArray>& paths);
    // What the bytes received so far hold: a whole message (its paths), not yet a whole one, or
    // something that is no such message.
    enum class Received { Paths, Incomplete, Malformed };
    static Received DecodeDrop(const QByteArray& bytes, QList<QByteArray>& paths);

    // Hands `paths` to the Quaddle listening at `socketPath`. True once it has taken them; false
    // when none listens there (or it refused them).
    static bool HandOver(const QString& socketPath, const QList<QByteArray>& paths);

    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Starts listening; false when another server listens there already (or the socket cannot be
    // made). A socket left by a Quaddle that died is replaced.
    bool Listen(const QString& socketPath);

Q_SIGNALS:
    // A well-formed message from this user's own process: its files, to be dropped.
    void FilesReceived(const QList<QByteArray>& paths);

private:
    void Accept();

    QLocalServer* m_server = nullptr;
};

}  // namespace quaddle
