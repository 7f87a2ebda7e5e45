#include "RunConsoles.h"

#include "ConsolePane.h"
#include "ConsoleWindow.h"

namespace quaddle {

class TRunConsoles::Console : public RunConsole {
public:
    Console(TRunConsoles& owner, TConsolePane& pane) : m_owner(owner), m_pane(pane) {}
    ~Console() override {
        if (!m_finished) {
            m_pane.Release();
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Append(std::string_view text) override { m_pane.AppendOutput(text); }

    std::vector<std::string> LastLines(int count) const override {
        std::vector<std::string> lines;
        for (const QString& line : m_pane.LastLines(count)) {
            lines.push_back(line.toStdString());
        }
        return lines;
    }

    void Finish() override {
        if (m_finished) {
            return;
        }
        m_finished = true;
        if (m_owner.m_textWatcher) {
            m_owner.m_textWatcher(m_pane.ScreenText());
        }
        // Hidden at the window's next update, unless the next run has taken a pane by then.
        m_pane.Release();
    }

private:
    TRunConsoles& m_owner;
    TConsolePane& m_pane;
    bool m_finished = false;
};

TRunConsoles::TRunConsoles(std::function<QWidget*()> dropWindow)
    : m_dropWindow(std::move(dropWindow)) {}

TRunConsoles::~TRunConsoles() = default;

void TRunConsoles::SetShownWatcher(std::function<void(const QStringList&)> watcher) {
    m_shownWatcher = std::move(watcher);
    if (m_window) {
        m_window->SetShownWatcher(m_shownWatcher);
    }
}

std::unique_ptr<RunConsole> TRunConsoles::Open(const QString& title, bool minimized) {
    if (!m_window) {
        m_window = std::make_unique<TConsoleWindow>(m_dropWindow);
        m_window->SetShownWatcher(m_shownWatcher);
    }
    // Shown by the window's own updates, from the event loop that waits for the encoder: only
    // once the encoder has run for a while.
    return std::make_unique<Console>(*this, m_window->Claim(title, minimized));
}

}  // namespace quaddle
