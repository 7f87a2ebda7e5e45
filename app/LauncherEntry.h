#pragma once

namespace quaddle {

// The batch's progress where the desktop shows progress for a program: the launcher entry that
// docks and task managers read on the session bus (the com.canonical.Unity.LauncherEntry
// signal, for the program's desktop file). A signal, not a call: where nothing listens, nothing
// waits and nothing breaks.
class TLauncherEntry {
public:
    // `done`: 0 to 1. Sent when it has moved by a hundredth, so a batch of any length sends at
    // most a hundred signals.
    void Show(double done);
    void Hide();

private:
    int m_shown = -1;  // hundredths; -1 while hidden
};

}  // namespace quaddle
