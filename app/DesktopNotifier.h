#pragma once

#include <QString>

namespace quaddle {

// Tells the user through the desktop's notifications (the freedesktop.org Notifications service
// on the session bus). Nothing waits for an answer, and nothing is shown when no such service
// runs.
class TDesktopNotifier {
public:
    void Notify(const QString& summary, const QString& body) const;
};

}  // namespace quaddle
