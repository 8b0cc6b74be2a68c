#include "platform/x11/window_activation.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <thread>

#include "support/x11_test_support.h"

namespace vm {
namespace {

// The request reaches the window manager: a client that holds the root's substructure
// redirect, as a window manager does, receives it with the window and the pager source.
TEST(WindowActivation, TheWindowManagerReceivesTheActivationRequest) {
    VM_REQUIRE_DISPLAY();
    testing::TestDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    auto manager = x11::Connection::open();
    ASSERT_TRUE(manager);
    xcb_connection_t* wm = (*manager)->get();
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    x11::Reply<xcb_generic_error_t> taken(xcb_request_check(
        wm,
        xcb_change_window_attributes_checked(wm, (*manager)->root(), XCB_CW_EVENT_MASK, &mask)));
    if (taken)
        GTEST_SKIP() << "a window manager runs on this display";

    const xcb_window_t window = desktop.makeWindow(10, 10, 200, 120, testing::pixelOf(0, 0, 255));
    xcb_flush(desktop.c());
    ASSERT_TRUE(x11::activateWindow(window));
    EXPECT_FALSE(x11::activateWindow(0));

    const xcb_atom_t active = (*manager)->atom("_NET_ACTIVE_WINDOW");
    bool received = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!received && std::chrono::steady_clock::now() < giveUp) {
        x11::Reply<xcb_generic_event_t> event(xcb_poll_for_event(wm));
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            continue;
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
        if (message->type != active)
            continue;
        received = true;
        EXPECT_EQ(message->window, window);
        EXPECT_EQ(message->format, 32);
        EXPECT_EQ(message->data.data32[0], 2u);
    }
    EXPECT_TRUE(received);
}

}  // namespace
}  // namespace vm
