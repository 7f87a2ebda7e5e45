#pragma once

// A private X server (Xvfb) with a real window manager (openbox) for one test, and the helpers that
// look at its windows and drive its mouse and keyboard through the X tools (xwininfo, xprop,
// xdotool). Every helper is bounded in time; nothing here waits for ever.

#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Process.h"

namespace e2e {

struct Window {
    QString id;  // as the X tools print it: "0x1a00003"
    QString name;
    QString instance;     // first part of WM_CLASS
    QString windowClass;  // second part of WM_CLASS
    QRect geometry;       // absolute, on the root window
};

// ICCCM WM_STATE as the window manager keeps it for a client window.
enum class WmState { None, Withdrawn, Normal, Iconic };

// What counts as shown when waiting for a window: managed by the window manager (WM_STATE Normal
// or Iconic; top-level windows), or merely mapped and viewable (popup menus, which the window
// manager never sees).
enum class Shown { Managed, Viewable };

using WindowPredicate = std::function<bool(const Window&)>;
WindowPredicate nameIs(const QString& name);
WindowPredicate nameContains(const QString& text);

// How XSession::xdotool tells of a run that failed: a failure of the running GoogleTest test,
// unless a program built on these helpers (the soak) has set a handler of its own.
void setToolFailureHandler(std::function<void(const QString&)> handler);

// Title of the tests' drag source (DragSource.cpp) while no target accepts its drag; while one
// does, it adds the action: "drag source: copy".
inline const QString kDragSourceTitle = QStringLiteral("drag source");

class XSession {
public:
    // Starts Xvfb on a free display, a session bus of its own and openbox, and returns once the
    // window manager runs. Throws std::runtime_error when any of them cannot be brought up in time.
    XSession();
    // Ends the window manager, the bus, every process that has left the test's sight (see
    // reapStrayChildren) and last the X server.
    ~XSession();

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    QString display() const { return display_; }

    // A clean environment for a client of this display: HOME as given and every per-user folder
    // (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR) inside it, this session's
    // bus, the xcb platform; the sanitizer settings of the test are passed on.
    QProcessEnvironment clientEnvironment(const QString& home) const;

    // Runs an X tool (xdotool, xprop, xwininfo...) against this display.
    ToolResult tool(const QString& program, const QStringList& arguments,
                    Millis timeout = 30s) const;
    // Runs xdotool and fails the current test (gtest ADD_FAILURE) when it does not succeed.
    void xdotool(const QStringList& arguments) const;

    // Every named client window, mapped or not.
    std::vector<Window> windows() const;
    // A shown window that matches, waiting up to `timeout` for one to appear.
    std::optional<Window> waitForWindow(const WindowPredicate& matches, Millis timeout = 60s,
                                        Shown shown = Shown::Managed) const;
    // True once no shown window matches any more, within `timeout`.
    bool waitForNoWindow(const WindowPredicate& matches, Millis timeout = 60s,
                         Shown shown = Shown::Managed) const;
    bool isShown(const Window& window, Shown shown) const;

    // Current absolute geometry of a window; an empty rectangle when it no longer exists.
    QRect geometry(const QString& windowId) const;
    QString windowName(const QString& windowId) const;
    // The atoms of _NET_WM_STATE, e.g. "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN".
    QStringList netWmState(const QString& windowId) const;
    WmState wmState(const QString& windowId) const;
    bool isViewable(const QString& windowId) const;

    // Returns true once the window manager has handled everything that reached the X server
    // before the call (a round trip through the window manager), false if it did not answer.
    bool waitForWindowManager() const;

    // Mouse and keyboard, through the XTEST extension.
    void mouseMove(QPoint p) const;
    void mouseDown(int button) const;
    void mouseUp(int button) const;
    void click(QPoint p, int button) const;
    void doubleClick(QPoint p) const;
    void keys(const QStringList& keySyms) const;  // e.g. {"Down", "Right", "Return"}

    // A left-button drag from `from` to `to` as a person does it; see the recipe in XSession.cpp.
    // Started on the drag source, the button is released once a target has accepted the drag.
    void drag(QPoint from, QPoint to) const;

private:
    QTemporaryDir dir_;
    QString display_;
    QString busAddress_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> openbox_;
};

}  // namespace e2e
