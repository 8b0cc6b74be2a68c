#pragma once

// Real windows and input on the test X server: windows made with xcb, pointer and keys
// driven through XTest. Tests skip when DISPLAY is unset and fail when it is set but
// no server answers.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/x11/x11_connection.h"

namespace vm::testing {

#define VM_REQUIRE_DISPLAY()                                              \
    do {                                                                  \
        if (!std::getenv("DISPLAY"))                                      \
            GTEST_SKIP() << "DISPLAY is not set; no X server to test on"; \
    } while (0)

inline uint32_t pixelOf(uint8_t r, uint8_t g, uint8_t b) {
    return (r << 16) | (g << 8) | b;
}

// A connection that makes plain top-level windows filled with one colour.
class TestDesktop {
  public:
    TestDesktop() {
        auto opened = x11::Connection::open();
        if (opened) {
            connection_ = std::move(opened.value());
            // A key the test holds is never repeated by the server, however long a busy
            // machine keeps the test between its press and its release.
            uint32_t off = XCB_AUTO_REPEAT_MODE_OFF;
            xcb_change_keyboard_control(c(), XCB_KB_AUTO_REPEAT_MODE, &off);
            sync();
        } else if (std::getenv("DISPLAY")) {
            // Without a display the test skips itself; a failure here would keep the skip
            // from counting and run the test body without a desktop.
            ADD_FAILURE() << opened.error().message;
        }
    }
    ~TestDesktop() {
        if (connection_)
            xcb_flush(connection_->get());
    }
    bool ok() const { return connection_ != nullptr; }
    x11::Connection& connection() { return *connection_; }
    xcb_connection_t* c() { return connection_->get(); }

    // A mapped window at root pixels (x, y) of w × h, filled with the colour.
    xcb_window_t makeWindow(int x, int y, int w, int h, uint32_t rgb, const std::string& title = "",
                            uint32_t pid = 0) {
        xcb_window_t id = xcb_generate_id(c());
        uint32_t values[] = {rgb, 0};
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, id, connection_->root(), int16_t(x),
                          int16_t(y), uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          connection_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (!title.empty()) {
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, id, connection_->atom("_NET_WM_NAME"),
                                connection_->atom("UTF8_STRING"), 8, title.size(), title.data());
            std::string cls = std::string("vmtest\0VmTest\0", 14);
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                8, cls.size(), cls.data());
        }
        if (pid) {
            xcb_change_property(c(), XCB_PROP_MODE_REPLACE, id, connection_->atom("_NET_WM_PID"),
                                XCB_ATOM_CARDINAL, 32, 1, &pid);
        }
        xcb_map_window(c(), id);
        sync();
        return id;
    }
    // A mapped window that says it is a notification pop-up. With `parent` given, it sits
    // at (0, 0) inside that window, as a window manager puts a client inside its frame.
    xcb_window_t makeNotification(int x, int y, int w, int h, uint32_t rgb,
                                  xcb_window_t parent = XCB_NONE) {
        xcb_window_t id = xcb_generate_id(c());
        uint32_t values[] = {rgb, 1};
        if (parent != XCB_NONE)
            x = y = 0;
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, id,
                          parent != XCB_NONE ? parent : connection_->root(), int16_t(x), int16_t(y),
                          uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          connection_->screen().root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_atom_t type = connection_->atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, id,
                            connection_->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        xcb_map_window(c(), id);
        sync();
        return id;
    }
    void fill(xcb_window_t id, uint32_t rgb) {
        xcb_change_window_attributes(c(), id, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c(), 0, id, 0, 0, 0, 0);
        sync();
    }
    void move(xcb_window_t id, int x, int y) {
        int32_t values[] = {x, y};
        xcb_configure_window(c(), id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }
    void destroy(xcb_window_t id) {
        xcb_destroy_window(c(), id);
        sync();
    }
    void movePointer(int x, int y) {
        xcb_test_fake_input(c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_->root(),
                            int16_t(x), int16_t(y), 0);
        sync();
    }
    void button(uint8_t button, bool down) {
        xcb_test_fake_input(c(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
    void key(uint8_t keycode, bool down) {
        xcb_test_fake_input(c(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        sync();
    }
    // Waits until the server has handled everything sent so far.
    void sync() {
        xcb_get_input_focus_reply_t* r =
            xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr);
        std::free(r);
    }

  private:
    std::unique_ptr<x11::Connection> connection_;
};

// The top-level windows on screen (mapped and viewable), as a window that opens is seen.
inline std::set<xcb_window_t> viewableWindows(TestDesktop& desktop) {
    xcb_connection_t* c = desktop.c();
    std::set<xcb_window_t> viewable;
    x11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, desktop.connection().root()), nullptr));
    if (!tree)
        return viewable;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        x11::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            viewable.insert(children[i]);
    }
    return viewable;
}

// Waits (polling) up to a generous limit for a condition that the test expects to come
// true; returns whether it did. The limit only guards against a hang.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace vm::testing
