#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace quaddle {

// Tells the user through the desktop's notifications (the freedesktop.org Notifications service
// on the session bus), with actions the user may pick on the notification. Nothing waits for an
// answer, and nothing is shown when no such service runs.
class TDesktopNotifier : public QObject {
    Q_OBJECT

public:
    struct Action {
        QString key;  // for the service: never shown
        QString label;
        std::function<void()> run;
    };

    // The first action is also the notification's default, which a click on it takes.
    void Notify(const QString& summary, const QString& body, std::vector<Action> actions = {});

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& key);

private:
    struct Shown {
        uint id = 0;
        std::vector<Action> actions;
    };

    bool m_listening = false;
    // The latest notifications with actions, newest last: older ones are forgotten, and a pick
    // on them does nothing. Not let go when one is closed: some services close a notification
    // as the user picks an action, before the action is told.
    std::deque<Shown> m_shown;
};

}  // namespace quaddle
