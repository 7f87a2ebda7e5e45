#include "RunConsoles.h"

#include "ConsoleWindow.h"
#include "FailuresWindow.h"
#include "Text.h"

namespace quaddle {

namespace {

// The last lines of a failed run shown with its reason.
constexpr int kTailLines = 12;

}  // namespace

class TRunConsoles::Console : public RunConsole {
public:
    Console(TRunConsoles& owner, Slot& slot, QString source)
        : m_owner(owner), m_slot(slot), m_source(std::move(source)) {}
    ~Console() override {
        if (!m_finished) {
            m_owner.GiveBack(m_slot);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Append(std::string_view text) override { m_slot.window->AppendOutput(text); }

    void Finish(bool succeeded, const std::string& failure) override {
        if (m_finished) {
            return;
        }
        m_finished = true;
        if (m_owner.m_textWatcher) {
            m_owner.m_textWatcher(m_slot.window->ScreenText());
        }
        if (!succeeded) {
            m_owner.m_failures().AddEntry(m_source, ToDisplay(failure),
                                          m_slot.window->LastLines(kTailLines));
        }
        m_owner.GiveBack(m_slot);
    }

private:
    TRunConsoles& m_owner;
    Slot& m_slot;
    QString m_source;
    bool m_finished = false;
};

TRunConsoles::TRunConsoles(std::function<TFailuresWindow&()> failures)
    : m_failures(std::move(failures)) {}

TRunConsoles::~TRunConsoles() = default;

std::unique_ptr<RunConsole> TRunConsoles::Open(const std::string& source, const QString& title,
                                               bool minimized) {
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
    return std::make_unique<Console>(*this, *slot, ToDisplay(source));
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
