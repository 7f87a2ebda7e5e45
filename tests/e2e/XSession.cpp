#include "XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace e2e {

namespace {

// Openbox without key bindings, menus or animations: a click focuses and raises a window, and
// nothing of the window manager's own reacts to the input that the tests send.
const char* const kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><animateIconify>no</animateIconify></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// Reads the display number that Xvfb writes to its -displayfd once it accepts connections.
QString readDisplayNumber(int fd, Millis timeout) {
    QByteArray text;
    bool ended = false;
    waitUntil(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[32];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, n);
                } else {
                    ended = true;  // Xvfb ended without a display
                }
            }
            return ended || text.contains('\n');
        },
        timeout, 0ms);
    return text.contains('\n') ? QString::fromLatin1(text).trimmed() : QString();
}

}  // namespace

WindowPredicate nameIs(const QString& name) {
    return [name](const Window& w) { return w.name == name; };
}

WindowPredicate nameContains(const QString& text) {
    return [text](const Window& w) { return w.name.contains(text); };
}

XSession::XSession() {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary directory for the X session");
    }

    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    QProcessEnvironment serverEnv;
    serverEnv.insert(QStringLiteral("PATH"),
                     QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    try {
        // -noreset: by default the server resets whenever its last client leaves, and a client
        // that connects meanwhile fails ("Failed to open the display"). Before openbox is up,
        // every xprop that checks on it is such a last client.
        xvfb_ = std::make_unique<ChildProcess>(
            QStringLiteral("Xvfb"),
            QStringList{QStringLiteral("-displayfd"), QStringLiteral("3"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24"), QStringLiteral("-dpi"), QStringLiteral("96"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset")},
            serverEnv, ChildProcess::Options{{}, displayPipe[1]});
    } catch (...) {
        close(displayPipe[0]);
        close(displayPipe[1]);
        throw;
    }
    close(displayPipe[1]);
    const QString number = readDisplayNumber(displayPipe[0], 60s);
    close(displayPipe[0]);
    if (number.isEmpty()) {
        throw std::runtime_error("Xvfb did not start: " + xvfb_->standardError().toStdString());
    }
    display_ = QLatin1Char(':') + number;

    // The session's own bus, as a desktop session has one. Without an address Qt (its
    // accessibility bridge, at the first window shown) and GIO would each have dbus-launch start a
    // bus for the display where it is installed: a bus that outlives the test, and two clients
    // starting together race for it, their GUI thread blocked for seconds meanwhile.
    // --nofork keeps the bus our own child, ended with its process group like any other.
    const QString busSocket = dir_.filePath(QStringLiteral("bus"));
    bus_ = std::make_unique<ChildProcess>(
        QStringLiteral("dbus-daemon"),
        QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:path=") + busSocket},
        clientEnvironment(dir_.path()));
    if (!waitUntil([&] { return bus_->standardOutput().contains(QLatin1Char('\n')); }, 60s)) {
        throw std::runtime_error("the session bus did not start: " +
                                 bus_->standardError().toStdString());
    }
    busAddress_ = bus_->standardOutput().trimmed();

    const QString rc = dir_.filePath(QStringLiteral("openbox-rc.xml"));
    QFile rcFile(rc);
    if (!rcFile.open(QIODevice::WriteOnly) || rcFile.write(kOpenboxRc) < 0) {
        throw std::runtime_error("cannot write the openbox configuration");
    }
    rcFile.close();
    openbox_ = std::make_unique<ChildProcess>(
        QStringLiteral("openbox"),
        QStringList{QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), rc},
        clientEnvironment(dir_.path()));

    // The window manager is up once it has announced itself on the root window.
    ToolResult check;
    const bool up = waitUntil(
        [&] {
            check =
                tool(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 10s);
            return check.ok() && check.out.contains(QStringLiteral("window id #"));
        },
        60s, 100ms);
    if (!up) {
        const bool running = openbox_->running();
        throw std::runtime_error("openbox did not start on " + display_.toStdString() +
                                 (running ? " (still running)" : " (ended)") + "; xprop: " +
                                 check.describe().toStdString() + " " + check.out.toStdString() +
                                 "; openbox: " + openbox_->standardError().toStdString() +
                                 openbox_->standardOutput().toStdString());
    }
}

XSession::~XSession() {
    // The window manager and the bus first, then whatever escaped its process group (services
    // the bus started, daemons of the clients), all while the server they are clients of still
    // runs; the server last.
    openbox_.reset();
    bus_.reset();
    reapStrayChildren();
    xvfb_.reset();
}

QProcessEnvironment XSession::clientEnvironment(const QString& home) const {
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), own.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    // Qt insists on a private runtime directory; keep it inside HOME like the rest.
    const QString runtime = home + QStringLiteral("/.runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!busAddress_.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    }
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const QString key = QString::fromLatin1(name);
        if (own.contains(key)) {
            env.insert(key, own.value(key));
        }
    }
    return env;
}

ToolResult XSession::tool(const QString& program, const QStringList& arguments,
                          Millis timeout) const {
    return runTool(program, arguments, clientEnvironment(dir_.path()), timeout);
}

namespace {

std::function<void(const QString&)>& toolFailureHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

}  // namespace

void setToolFailureHandler(std::function<void(const QString&)> handler) {
    toolFailureHandler() = std::move(handler);
}

void XSession::xdotool(const QStringList& arguments) const {
    const ToolResult r = tool(QStringLiteral("xdotool"), arguments);
    if (r.ok()) {
        return;
    }
    const QString failure = QStringLiteral("xdotool ") + arguments.join(QLatin1Char(' ')) +
                            QStringLiteral(": ") + r.describe();
    if (toolFailureHandler()) {
        toolFailureHandler()(failure);
    } else {
        ADD_FAILURE() << failure.toStdString();
    }
}

std::vector<Window> XSession::windows() const {
    const ToolResult r =
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    // e.g.      0x1a00003 "Quaddle": ("quaddle" "Quaddle")  119x119+0+0  +193+109
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-fA-F]+) "(.*)": \((?:"(.*)" "(.*)")?[^)]*\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)\s*$)re"));
    std::vector<Window> result;
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    for (const QString& text : lines) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch()) {
            result.push_back(Window{m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                    QRect(m.captured(7).toInt(), m.captured(8).toInt(),
                                          m.captured(5).toInt(), m.captured(6).toInt())});
        }
    }
    return result;
}

bool XSession::isShown(const Window& window, Shown shown) const {
    if (shown == Shown::Viewable) {
        return isViewable(window.id);
    }
    const WmState state = wmState(window.id);
    return state == WmState::Normal || state == WmState::Iconic;
}

std::optional<Window> XSession::waitForWindow(const WindowPredicate& matches, Millis timeout,
                                              Shown shown) const {
    std::optional<Window> found;
    waitUntil(
        [&] {
            for (Window w : windows()) {
                if (!matches(w) || !isShown(w, shown)) {
                    continue;
                }
                // The listing may predate the window manager's placing of the window (while it
                // reparents a window into its frame, the window passes through the corner of the
                // screen). Openbox marks a window Normal only once it is placed, so its geometry
                // is read again now.
                w.geometry = geometry(w.id);
                if (!w.geometry.isEmpty() && matches(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout, 100ms);
    return found;
}

bool XSession::waitForNoWindow(const WindowPredicate& matches, Millis timeout, Shown shown) const {
    return waitUntil(
        [&] {
            for (const Window& w : windows()) {
                if (matches(w) && isShown(w, shown)) {
                    return false;
                }
            }
            return true;
        },
        timeout, 100ms);
}

QRect XSession::geometry(const QString& windowId) const {
    const ToolResult r = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    if (!r.ok()) {
        return {};
    }
    auto value = [&r](const QString& label) {
        const QRegularExpression re(QRegularExpression::escape(label) +
                                    QStringLiteral(R"(:\s*(-?\d+))"));
        return re.match(r.out).captured(1).toInt();
    };
    return QRect(value(QStringLiteral("Absolute upper-left X")),
                 value(QStringLiteral("Absolute upper-left Y")), value(QStringLiteral("Width")),
                 value(QStringLiteral("Height")));
}

QString XSession::windowName(const QString& windowId) const {
    const ToolResult r =
        tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowId});
    return r.ok() ? r.out.trimmed() : QString();
}

QStringList XSession::netWmState(const QString& windowId) const {
    const ToolResult r = tool(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), windowId, QStringLiteral("_NET_WM_STATE")});
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_ABOVE, _NET_WM_STATE_FOCUSED", or "...: not found."
    const qsizetype eq = r.out.indexOf(QLatin1Char('='));
    if (!r.ok() || eq < 0) {
        return {};
    }
    QStringList atoms = r.out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString& a : atoms) {
        a = a.trimmed();
    }
    atoms.removeAll(QString());
    return atoms;
}

WmState XSession::wmState(const QString& windowId) const {
    const ToolResult r = tool(QStringLiteral("xprop"),
                              {QStringLiteral("-id"), windowId, QStringLiteral("WM_STATE")});
    static const QRegularExpression state(QStringLiteral(R"(window state: (\w+))"));
    const QString s = state.match(r.out).captured(1);
    if (s == QStringLiteral("Normal")) {
        return WmState::Normal;
    }
    if (s == QStringLiteral("Iconic")) {
        return WmState::Iconic;
    }
    if (s == QStringLiteral("Withdrawn")) {
        return WmState::Withdrawn;
    }
    return WmState::None;
}

bool XSession::isViewable(const QString& windowId) const {
    const ToolResult r = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    return r.ok() && r.out.contains(QStringLiteral("Map State: IsViewable"));
}

bool XSession::waitForWindowManager() const {
    // The window manager answers a change of the number of desktops by writing the new number on
    // the root window, and it handles what the X server delivers in order: once it has answered,
    // it has handled every request that reached the server before ours. One desktop more, then
    // back, so that nothing is left changed.
    const auto desktops = [this] {
        const ToolResult r =
            tool(QStringLiteral("xprop"),
                 {QStringLiteral("-root"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")});
        static const QRegularExpression number(QStringLiteral(R"(=\s*(\d+))"));
        const QRegularExpressionMatch m = number.match(r.out);
        return r.ok() && m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const int count = desktops();
    if (count < 1) {
        return false;
    }
    for (const int wanted : {count + 1, count}) {
        xdotool({QStringLiteral("set_num_desktops"), QString::number(wanted)});
        if (!waitUntil([&] { return desktops() == wanted; }, 30s)) {
            return false;
        }
    }
    return true;
}

void XSession::mouseMove(QPoint p) const {
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

void XSession::mouseDown(int button) const {
    xdotool({QStringLiteral("mousedown"), QString::number(button)});
}

void XSession::mouseUp(int button) const {
    xdotool({QStringLiteral("mouseup"), QString::number(button)});
}

void XSession::click(QPoint p, int button) const {
    mouseMove(p);
    pause(100ms);
    xdotool({QStringLiteral("click"), QString::number(button)});
}

void XSession::doubleClick(QPoint p) const {
    mouseMove(p);
    pause(100ms);
    // Both clicks in one xdotool run, 50 ms apart: well inside any double-click interval, and the
    // program judges it by the X event times, not by when it gets round to reading them.
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("1")});
}

void XSession::keys(const QStringList& keySyms) const {
    for (const QString& k : keySyms) {
        xdotool({QStringLiteral("key"), k});
        pause(150ms);
    }
}

// The drag recipe, worked out between two Qt programs under openbox and checked under load (both
// cores busy, AddressSanitizer builds):
// 1. pointer onto the source, 200 ms for it to notice, press button 1, another 200 ms;
// 2. move in 20 equal steps, 30 ms apart, to the target. The source starts its QDrag at the first
//    motion past the drag distance (10 px); every later motion sends XdndPosition to the window
//    under the pointer, which answers with XdndStatus;
// 3. when the drag started on the drag source, wait until its title says that a target accepts:
//    a release before the target's accepting XdndStatus has reached the source is a refused drop
//    ("ignore"), and a target whose GUI thread is busy may take a while to answer;
// 4. release button 1: XdndDrop. The target then fetches the URL list from the source through
//    the XdndSelection, so the source must still run at that moment (drag_source waits for it).
void XSession::drag(QPoint from, QPoint to) const {
    QString sourceId;
    for (const Window& w : windows()) {
        if (w.name == kDragSourceTitle && w.geometry.contains(from)) {
            sourceId = w.id;
        }
    }
    mouseMove(from);
    pause(200ms);
    mouseDown(1);
    pause(200ms);
    constexpr int kSteps = 20;
    for (int i = 1; i <= kSteps; ++i) {
        mouseMove(from + (to - from) * i / kSteps);
        pause(30ms);
    }
    if (!sourceId.isEmpty()) {
        // Bounded: a target that never accepts gets its refused drop, and the caller sees it.
        waitUntil(
            [&] {
                return windowName(sourceId).startsWith(kDragSourceTitle + QStringLiteral(": "));
            },
            30s);
    }
    mouseUp(1);
}

}  // namespace e2e
