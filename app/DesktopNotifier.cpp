#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace quaddle {

void TDesktopNotifier::Notify(const QString& summary, const QString& body) const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, no notification to replace, icon, texts, no actions, no hints, and the
    // server's own time on screen.
    call << QStringLiteral("Quaddle") << 0U << QStringLiteral("quaddle") << summary << body
         << QStringList() << QVariantMap() << -1;
    // Sent without waiting: a missing service or a slow one never holds the window.
    bus.send(call);
}

}  // namespace quaddle
