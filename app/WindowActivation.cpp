#include "WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "InstanceServer.h"

namespace quaddle {

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The atoms of `names`, in their order; XCB_ATOM_NONE for one the server did not give.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection,
                                const std::array<const char*, N>& names) {
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i) {
        cookies[i] =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    }
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return atoms;
}

// Sends `message` to the root window in the 20-byte pieces of startup notification.
void SendStartupMessage(xcb_connection_t* connection, xcb_window_t root, xcb_window_t from,
                        const QByteArray& message) {
    const auto atoms = Atoms<2>(connection, {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = sent == 0 ? atoms[0] : atoms[1];
        std::memcpy(event.data.data8, bytes.constData() + sent,
                    static_cast<std::size_t>(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

}  // namespace

QByteArray TakeStartupIdOfEnvironment() {
    QByteArray id = qgetenv("DESKTOP_STARTUP_ID");
    if (id.isEmpty()) {
        id = qgetenv("XDG_ACTIVATION_TOKEN");
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return TInstanceServer::IsStartupId(id) ? id : QByteArray();
}

quint32 TimeOfStartupId(const QByteArray& startupId) {
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0) {
        return 0;
    }
    bool ok = false;
    const qulonglong time = startupId.mid(at + 5).toULongLong(&ok);
    return ok && time <= 0xFFFFFFFFULL ? static_cast<quint32>(time) : 0;
}

quint32 XServerTime(const QByteArray& display) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owner(connection,
                                                                             &xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) {
        return 0;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i) {
        xcb_screen_next(&screen);
    }
    if (screen.rem == 0) {
        return 0;
    }
    // The server stamps each event with its time: a property changed on a window of our own
    // tells it. The window goes with the connection.
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection), &std::free);
        if (!event) {
            if (xcb_connection_has_error(connection) != 0) {
                return 0;
            }
            pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&readable, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
        }
    }
    return 0;
}

QByteArray StartupRemoveMessage(const QByteArray& startupId) {
    // A value with a quote or a backslash is quoted, those two escaped.
    QByteArray value = startupId;
    if (value.contains('"') || value.contains('\\')) {
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    return "remove: ID=" + value;
}

void ActivateWindow(QWidget* window, quint32 time, const QByteArray& startupId) {
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->raise();
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const XcbReply<xcb_query_tree_reply_t> tree(
        connection != nullptr
            ? xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr)
            : nullptr,
        &std::free);
    if (!tree || time == 0) {
        window->activateWindow();  // as of the last event the program saw
    } else {
        const auto atoms = Atoms<3>(
            connection, {"_NET_ACTIVE_WINDOW", "_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW"});
        // The window manager reads the time of the user's last action on the window from the
        // window its _NET_WM_USER_TIME_WINDOW names, where the platform keeps it.
        xcb_window_t timeWindow = id;
        const XcbReply<xcb_get_property_reply_t> named(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, id, atoms[2], XCB_ATOM_WINDOW, 0, 1),
                nullptr),
            &std::free);
        if (named && xcb_get_property_value_length(named.get()) == 4) {
            std::memcpy(&timeWindow, xcb_get_property_value(named.get()), 4);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, timeWindow, atoms[1],
                            XCB_ATOM_CARDINAL, 32, 1, &time);

        // _NET_ACTIVE_WINDOW from an application (source 1), as of the start's time.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atoms[0];
        event.data.data32[0] = 1;
        event.data.data32[1] = time;
        xcb_send_event(connection, 0, tree->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    if (tree && !startupId.isEmpty()) {
        SendStartupMessage(connection, tree->root, id, StartupRemoveMessage(startupId));
    }
    if (connection != nullptr) {
        xcb_flush(connection);
    }
}

}  // namespace quaddle
