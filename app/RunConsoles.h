#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include "BatchWindow.h"

class QWidget;

namespace quaddle {

class TConsoleWindow;

// Gives each encoder run a pane of the one console window (ConsoleWindow.h), and takes it back
// when the run ends. The window is made at the first run and kept for the program's life, so a
// batch of any length, and any number of batches, cost the same one window.
// A run's last lines can be read until it is finished, for the entry of a run that failed.
class TRunConsoles {
public:
    // `dropWindow` gives the window that the console stays clear of.
    explicit TRunConsoles(std::function<QWidget*()> dropWindow = {});
    ~TRunConsoles();

    TRunConsoles(const TRunConsoles&) = delete;
    TRunConsoles& operator=(const TRunConsoles&) = delete;

    std::unique_ptr<RunConsole> Open(const QString& title, bool minimized);
    // The window, once a run has opened it.
    TConsoleWindow* Window() const { return m_window.get(); }

    // Test hooks: given each run's console text when the run ends; given the titles of the panes
    // in sight when the window comes up or they change, and an empty list when it goes.
    void SetTextWatcher(std::function<void(const QString&)> watcher) {
        m_textWatcher = std::move(watcher);
    }
    void SetShownWatcher(std::function<void(const QStringList&)> watcher);

private:
    class Console;

    std::function<QWidget*()> m_dropWindow;
    std::function<void(const QString&)> m_textWatcher;
    std::function<void(const QStringList&)> m_shownWatcher;
    std::unique_ptr<TConsoleWindow> m_window;
};

}  // namespace quaddle
