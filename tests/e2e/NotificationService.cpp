// Stands in for the desktop's notification service on the end-to-end tests' private session bus:
// `notification_service FILE` takes the name org.freedesktop.Notifications, appends one line
// "APP<TAB>SUMMARY<TAB>BODY" to FILE for each notification, and prints "ready" once it listens.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Notifications(QString log) : m_log(std::move(log)) {}

public Q_SLOTS:
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        QFile file(m_log);
        if (file.open(QIODevice::Append)) {
            file.write(
                (app + QLatin1Char('\t') + summary + QLatin1Char('\t') + body + QLatin1Char('\n'))
                    .toUtf8());
        }
        return ++m_count;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QString m_log;
    uint m_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_service FILE\n");
        return 2;
    }
    Notifications service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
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
