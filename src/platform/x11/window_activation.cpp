#include "platform/x11/window_activation.h"

#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace vm::x11 {

bool activateWindow(uint32_t window) {
    auto connection = Connection::open();
    if (!connection || window == 0)
        return false;
    Connection& c = **connection;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = c.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // source indication: a pager, on the user's behalf
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = 0;  // the requestor's active window: none
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const xcb_void_cookie_t cookie =
        xcb_send_event_checked(c.get(), 0, c.root(), mask, reinterpret_cast<const char*>(&message));
    Reply<xcb_generic_error_t> error(xcb_request_check(c.get(), cookie));
    return !error;
}

namespace {

// The window a running EWMH window manager names as its check window; none without one.
std::optional<uint32_t> windowManagerCheck(Connection& c) {
    auto check = c.cardinals(c.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check.front() == 0)
        return std::nullopt;
    return check.front();
}

}  // namespace

std::optional<FocusedWindow> focusedWindow() {
    auto connection = Connection::open();
    if (!connection)
        return std::nullopt;
    Connection& c = **connection;
    uint32_t window = 0;
    if (windowManagerCheck(c)) {
        auto active = c.cardinals(c.root(), "_NET_ACTIVE_WINDOW");
        if (!active.empty())
            window = active.front();
    } else {
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
        // 0 is no window and 1 is PointerRoot: neither is a window of an application.
        if (focus && focus->focus > 1 && focus->focus != c.root()) {
            if (auto top = topLevelOf(c, focus->focus))
                window = top->window;
        }
    }
    if (window == 0)
        return std::nullopt;
    auto pid = c.cardinals(window, "_NET_WM_PID");
    return FocusedWindow{window, pid.empty() ? 0 : int32_t(pid.front())};
}

bool restoreFocus(uint32_t window) {
    if (window == 0)
        return false;
    bool managed = false;
    {
        auto connection = Connection::open();
        if (!connection)
            return false;
        Connection& c = **connection;
        managed = windowManagerCheck(c).has_value();
        // Set directly in any case: a window manager that still counts the window as
        // active (the keyboard was taken by a window it does not manage) takes the
        // activation request as nothing to do.
        const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
            c.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        Reply<xcb_generic_error_t> error(xcb_request_check(c.get(), cookie));
        if (error)
            return false;
    }
    return !managed || activateWindow(window);
}

bool compositorRunning() {
    auto connection = Connection::open();
    if (!connection)
        return false;
    Connection& c = **connection;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c.get(), xcb_get_selection_owner(c.get(), c.atom("_NET_WM_CM_S0")), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vm::x11
