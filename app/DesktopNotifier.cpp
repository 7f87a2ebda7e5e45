#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <memory>

namespace quaddle {

namespace {

using namespace Qt::StringLiterals;

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;

// Notifications whose actions are kept.
constexpr std::size_t kKept = 8;

}  // namespace

void TDesktopNotifier::Notify(const QString& summary, const QString& body,
                              std::vector<Action> actions) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QStringList keys;
    if (!actions.empty()) {
        keys << u"default"_s << actions.front().label;
    }
    for (const Action& action : actions) {
        keys << action.key << action.label;
    }
    if (!actions.empty() && !m_listening) {
        m_listening = true;
        bus.connect(kService, kPath, kService, u"ActionInvoked"_s, this,
                    SLOT(ActionInvoked(uint, QString)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
    // Application name, no notification to replace, icon, texts, actions, the desktop file
    // that the notification comes from, and the server's own time on screen.
    call << u"Quaddle"_s << 0U << u"quaddle"_s << summary << body << keys
         << QVariantMap{{u"desktop-entry"_s, u"org.example.Quaddle"_s}} << -1;
    // Sent without waiting: a missing service or a slow one never holds the window. The answer,
    // the notification's number, is what its actions are known by.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    auto kept = std::make_shared<std::vector<Action>>(std::move(actions));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, kept](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> reply = *answered;
                if (reply.isError() || kept->empty()) {
                    return;
                }
                m_shown.push_back({reply.value(), std::move(*kept)});
                if (m_shown.size() > kKept) {
                    m_shown.pop_front();
                }
            });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& key) {
    const auto shown = std::find_if(m_shown.begin(), m_shown.end(),
                                    [id](const Shown& candidate) { return candidate.id == id; });
    if (shown == m_shown.end() || shown->actions.empty()) {
        return;
    }
    const std::vector<Action>& actions = shown->actions;
    const auto action = key == u"default"_s
                            ? actions.begin()
                            : std::find_if(actions.begin(), actions.end(),
                                           [&key](const Action& a) { return a.key == key; });
    if (action != actions.end() && action->run) {
        // A copy: what it runs may notify again and let this one go.
        const std::function<void()> run = action->run;
        run();
    }
}

}  // namespace quaddle
