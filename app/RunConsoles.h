#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BatchWindow.h"

namespace quaddle {

class TConsoleWindow;

// Gives each encoder run a console window and takes it back when the run ends.
// - No window work stands between two runs: a window is shown, retitled and drawn only by its own
//   updates a few times a second, from the event loop that waits for the encoder, and a window
//   given back is hidden only if no run has taken it again by then, so a batch keeps one window
//   on screen from file to file.
// - Windows are reused, and those no run holds are deleted when a batch ends, so a batch of any
//   length costs the same few windows.
// - A run's last lines can be read until it is finished, for the entry of a run that failed.
class TRunConsoles {
public:
    TRunConsoles();
    ~TRunConsoles();

    TRunConsoles(const TRunConsoles&) = delete;
    TRunConsoles& operator=(const TRunConsoles&) = delete;

    std::unique_ptr<RunConsole> Open(const QString& title, bool minimized);
    // Deletes the windows that no run holds.
    void DeleteIdle();
    // Test hook: is given each run's console text when the run ends.
    void SetTextWatcher(std::function<void(const QString&)> watcher) {
        m_textWatcher = std::move(watcher);
    }

private:
    class Console;
    struct Slot {
        std::unique_ptr<TConsoleWindow> window;
        bool inUse = false;
    };

    void GiveBack(Slot& slot);

    std::function<void(const QString&)> m_textWatcher;
    std::vector<std::unique_ptr<Slot>> m_slots;
};

}  // namespace quaddle
