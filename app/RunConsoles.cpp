#include "RunConsoles.h"

#include <QTimer>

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
        : Owner_(owner), Slot_(slot), Source_(std::move(source)) {}
    ~Console() override {
        if (!Finished_) {
            Owner_.GiveBack(Slot_);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void Append(std::string_view text) override { Slot_.window->AppendOutput(text); }

    void Finish(bool succeeded, const std::string& failure) override {
        if (Finished_) {
            return;
        }
        Finished_ = true;
        if (Owner_.TextWatcher_) {
            Owner_.TextWatcher_(Slot_.window->ScreenText());
        }
        if (!succeeded) {
            Owner_.Failures_().AddEntry(Source_, ToDisplay(failure),
                                        Slot_.window->LastLines(kTailLines));
        }
        Owner_.GiveBack(Slot_);
    }

private:
    TRunConsoles& Owner_;
    Slot& Slot_;
    QString Source_;
    bool Finished_ = false;
};

TRunConsoles::TRunConsoles(std::function<TFailuresWindow&()> failures)
    : Failures_(std::move(failures)) {}

TRunConsoles::~TRunConsoles() = default;

std::unique_ptr<RunConsole> TRunConsoles::Open(const std::string& source, const QString& title,
                                               bool minimized) {
    Slot* slot = nullptr;
    for (const std::unique_ptr<Slot>& candidate : Slots_) {
        if (!candidate->inUse) {
            slot = candidate.get();
            break;
        }
    }
    if (slot == nullptr) {
        Slots_.push_back(std::make_unique<Slot>());
        slot = Slots_.back().get();
        slot->window = std::make_unique<TConsoleWindow>();
    }
    slot->inUse = true;
    const unsigned claim = ++slot->claims;
    slot->window->Reset();
    // Shown from the event loop that waits for the encoder, so only once the encoder runs.
    QTimer::singleShot(0, slot->window.get(), [slot, claim, title, minimized] {
        if (slot->inUse && slot->claims == claim) {
            slot->window->Present(title, minimized);
        }
    });
    return std::make_unique<Console>(*this, *slot, ToDisplay(source));
}

void TRunConsoles::GiveBack(Slot& slot) {
    slot.inUse = false;
    // Hidden from the event loop, once the next run (if any) has started and taken it again.
    const unsigned claim = slot.claims;
    Slot* s = &slot;
    QTimer::singleShot(0, slot.window.get(), [s, claim] {
        if (!s->inUse && s->claims == claim) {
            s->window->hide();
        }
    });
}

void TRunConsoles::DeleteIdle() {
    std::erase_if(Slots_, [](const std::unique_ptr<Slot>& slot) { return !slot->inUse; });
}

}  // namespace quaddle
