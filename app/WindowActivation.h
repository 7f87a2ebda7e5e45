#pragma once

#include <QByteArray>
#include <QtGlobal>

class QWidget;

namespace quaddle {

// A later start without files raises the running window. Window managers keep a program from
// taking the focus from the one the user works in unless the request carries the time of the
// user's action: the launcher's startup id tells it ("..._TIME12345"), and a start from a shell
// takes the X server's time as it starts.

// The startup id this start was given (DESKTOP_STARTUP_ID, else XDG_ACTIVATION_TOKEN), read
// before Qt takes it from the environment; empty when none was, or one that cannot travel to the
// running copy. The activation token is taken out of the environment, so that the programs this
// one starts do not use it again.
QByteArray TakeStartupIdOfEnvironment();

// The time in a startup id ("..._TIME12345"); 0 when it has none.
quint32 TimeOfStartupId(const QByteArray& startupId);

// The X server's time now on `display` (empty: DISPLAY); 0 when it cannot be had.
quint32 XServerTime(const QByteArray& display);

// The startup notification message that ends the launch of `startupId` (the launcher's busy
// cursor): "remove: ID=...".
QByteArray StartupRemoveMessage(const QByteArray& startupId);

// Raises `window` and asks the window manager to activate it as of `time` (0: the time of the
// last event the program saw), then ends the launch of `startupId`, if any.
void ActivateWindow(QWidget* window, quint32 time, const QByteArray& startupId);

}  // namespace quaddle
