// Stands in for the desktop's notification service on the end-to-end tests' private session bus:
// `notification_service FILE` takes the name org.freedesktop.Notifications, appends one line
// "ID<TAB>APP<TAB>SUMMARY<TAB>BODY<TAB>ACTIONS" to FILE for each notification (a line break of
// the body written as "\n", the actions as "key=label" parted by "|"), and prints "ready" once it
// listens. A test clicks an action as a user would by calling Click(ID, KEY) on the object
// /StandIn, interface org.example.StandIn: the service then sends ActionInvoked.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Notifications(QString log) : m_log(std::move(log)) {}

public Q_SLOTS:
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        QStringList pairs;
        for (qsizetype i = 0; i + 1 < actions.size(); i += 2) {
            pairs.append(actions[i] + QLatin1Char('=') + actions[i + 1]);
        }
        QString escaped = body;
        escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        QFile file(m_log);
        if (file.open(QIODevice::Append)) {
            const QStringList fields{QString::number(++m_count), app, summary, escaped,
                                     pairs.join(QLatin1Char('|'))};
            file.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        }
        return m_count;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    QString m_log;
    uint m_count = 0;
};

// What a user's click on an action does: the service tells the program which action it was.
class StandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.StandIn")

public Q_SLOTS:
    void Click(uint id, const QString& key) {
        QDBusMessage invoked =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        invoked << id << key;
        QDBusConnection::sessionBus().send(invoked);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_service FILE\n");
        return 2;
    }
    Notifications service(QString::fromLocal8Bit(argv[1]));
    StandIn standIn;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(kPath, &service, QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(QStringLiteral("/StandIn"), &standIn,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot take the notification service's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "NotificationService.moc"
