#pragma once

// A system tray on the test X server, as a desktop's panel provides one (the freedesktop
// system tray protocol): it owns the tray selection of screen 0, takes an icon that asks to
// dock into a window of its own at the screen's top-left corner and shows it there, so a
// test can click the icon as a user would.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"

namespace vm::testing {

class TrayHost {
  public:
    static constexpr int kIconSize = 32;

    TrayHost() {
        auto opened = x11::Connection::open();
        if (!opened)
            return;
        connection_ = std::move(opened.value());
        xcb_connection_t* c = connection_->get();
        panel_ = xcb_generate_id(c);
        uint32_t values[] = {0x808080, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, panel_, connection_->root(), 0, 0, kIconSize,
                          kIconSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          connection_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, panel_);
        const xcb_atom_t selection = connection_->atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(c, panel_, selection, XCB_CURRENT_TIME);
        // The announcement clients that look for a tray later listen for.
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = connection_->root();
        manager.type = connection_->atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = panel_;
        xcb_send_event(c, 0, connection_->root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
        xcb_flush(c);
    }
    ~TrayHost() {
        if (connection_) {
            xcb_destroy_window(connection_->get(), panel_);
            xcb_flush(connection_->get());
        }
    }
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool ok() const { return connection_ != nullptr; }

    // Waits for an icon to ask to dock and shows it in the tray; whether one came within
    // the limit. The icon's centre is then at (kIconSize / 2, kIconSize / 2) on the root.
    bool dockIcon(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        xcb_connection_t* c = connection_->get();
        const xcb_atom_t opcode = connection_->atom("_NET_SYSTEM_TRAY_OPCODE");
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                xcb_window_t icon = XCB_NONE;
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    // Opcode 0 asks to dock the window in data[2].
                    if (message->type == opcode && message->data.data32[1] == 0)
                        icon = message->data.data32[2];
                }
                std::free(event);
                if (icon != XCB_NONE) {
                    xcb_reparent_window(c, icon, panel_, 0, 0);
                    uint32_t size[] = {kIconSize, kIconSize};
                    xcb_configure_window(c, icon,
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    xcb_map_window(c, icon);
                    xcb_flush(c);
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Puts the tray over the windows that opened since, as a panel stays on top.
    void raise() {
        uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_->get(), panel_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        std::free(xcb_get_input_focus_reply(connection_->get(),
                                            xcb_get_input_focus(connection_->get()), nullptr));
    }

  private:
    std::unique_ptr<x11::Connection> connection_;
    xcb_window_t panel_ = XCB_NONE;
};

}  // namespace vm::testing
