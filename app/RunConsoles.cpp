#include "RunConsoles.h"

#include "ConsoleWindow.h"

namespace quaddle {

class TRunConsoles::Console : public RunConsole {
public:
    Console(TRunConsoles& owner, Slot& slot) : m_owner(owner), m_slot(slot) {}
    ~Console() override {
        if (!m_finished) {
            m_owner.GiveBack(m_slot);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Append(std::string_view text) override { m_slot.window->AppendOutput(text); }

    std::vector<std::string> LastLines(int count) const override {
        std::vector<std::string> lines;
        for (const QString& line : m_slot.window->LastLines(count)) {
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
            m_owner.m_textWatcher(m_slot.window->ScreenText());
        }
        m_owner.GiveBack(m_slot);
    }

private:
    TRunConsoles& m_owner;
    Slot& m_slot;
    bool m_finished = false;
};

TRunConsoles::TRunConsoles() = default;

TRunConsoles::~TRunConsoles() = default;

std::unique_ptr<RunConsole> TRunConsoles::Open(const QString& title, bool minimized) {
    Slot* slot = nullptr;
    for (const std::unique_ptr<Slot>& candidate : m_slots) {
        if (!candidate->inUse) {
            slot = candidate.get();
            break;
        }
    }
    if (slot == nullptr) {
        m_slots.push_back(std::make_unique<Slot>());
        slot = m_slots.back().get();
        slot->window = std::make_unique<TConsoleWindow>();
    }
    slot->inUse = true;
    // Shown by the window's own updates, from the event loop that waits for the encoder: only
    // once the encoder runs.
    slot->window->Claim(title, minimized);
    return std::make_unique<Console>(*this, *slot);
}

void TRunConsoles::GiveBack(Slot& slot) {
    slot.inUse = false;
    // Hidden at its next update, unless the next run has taken it again by then.
    slot.window->Release();
}

void TRunConsoles::DeleteIdle() {
    std::erase_if(m_slots, [](const std::unique_ptr<Slot>& slot) { return !slot->inUse; });
}

}  // namespace quaddle
