#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quaddle {

namespace {

using namespace Qt::StringLiterals;

void Send(const QVariantMap& properties) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage update =
        QDBusMessage::createSignal(u"/org/example/Quaddle/LauncherEntry"_s,
                                   u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    // The entry is named by the program's desktop file.
    update << u"application://org.example.Quaddle.desktop"_s << properties;
    bus.send(update);
}

}  // namespace

void TLauncherEntry::Show(double done) {
    const int hundredths =
        std::isfinite(done) ? static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 100)) : 0;
    if (hundredths == m_shown) {
        return;
    }
    m_shown = hundredths;
    Send({{u"progress"_s, hundredths / 100.0}, {u"progress-visible"_s, true}});
}

void TLauncherEntry::Hide() {
    if (m_shown < 0) {
        return;
    }
    m_shown = -1;
    Send({{u"progress"_s, 0.0}, {u"progress-visible"_s, false}});
}

}  // namespace quaddle
