#pragma once

// What a screen reader sees of the program: its windows and events as AT-SPI (the desktop's
// accessibility bus) carries them, read with accessible-tree.py (pyatspi). Accessibility is
// turned on for the test's session as a screen reader turns it on, before the program starts.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ProgramFixture.h"

namespace e2e {

struct AccessibleAction {
    QString name;  // "Press", "SetFocus", "ShowMenu"...
    QString keys;  // its key binding, e.g. "<Alt>q" for a menu item's access key
};

// One object of the accessible tree, as AT-SPI describes it.
struct AccessibleNode {
    QString role;  // "frame", "menu item", "link"...
    QString name;
    QString description;
    QStringList states;  // "focusable", "focused", "showing"...
    std::vector<AccessibleAction> actions;
    std::vector<AccessibleNode> children;

    bool has(const QString& state) const { return states.contains(state); }
    bool hasAction(const QString& action) const;
    // This node or the first below it, depth first, that matches; nullptr when none does.
    const AccessibleNode* find(const std::function<bool(const AccessibleNode&)>& matches) const;
    // The node and its children, one a line, for failure messages.
    QString describe(int depth = 0) const;
};

std::function<bool(const AccessibleNode&)> roleAndName(const QString& role, const QString& name);

// Events of the program as a screen reader hears them: focus, selection, windows, menus.
class AccessibleEvents {
public:
    struct Event {
        QString type;  // "object:state-changed:focused", "window:activate"...
        int detail = 0;
        AccessibleNode source;  // with its children, not theirs
    };
    // The events heard so far.
    std::vector<Event> heard() const;
    // The first event heard from `from` on that matches, waiting up to `timeout`.
    std::optional<Event> waitFor(const std::function<bool(const Event&)>& matches,
                                 std::size_t from = 0, Millis timeout = 30s) const;

private:
    friend class AccessibleProgramTest;
    std::unique_ptr<ChildProcess> listener_;
};

// A program test with accessibility on.
class AccessibleProgramTest : public ProgramTest {
protected:
    // Starts the accessibility bus and sets it enabled, as a screen reader does.
    void SetUp() override;

    // The program's windows (not its popup menus, which AT-SPI shows through their events);
    // nothing when the program could not be read.
    std::optional<std::vector<AccessibleNode>> accessibleWindows();
    // The program's window whose accessible name is `name`, waiting for it to be there.
    std::optional<AccessibleNode> waitForAccessibleWindow(const QString& name,
                                                          Millis timeout = 30s);

    // Listens from now on to the running program's events; empty when no listener could start.
    std::unique_ptr<AccessibleEvents> listenToEvents();
};

}  // namespace e2e
