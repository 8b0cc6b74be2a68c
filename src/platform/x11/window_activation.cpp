#include "platform/x11/window_activation.h"

#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"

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

}  // namespace vm::x11
