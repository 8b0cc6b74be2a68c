#pragma once

#include <cstdint>
#include <optional>

namespace vm::x11 {

// Asks the window manager to activate a top-level window (and so its application): the
// EWMH _NET_ACTIVE_WINDOW request on the root window, sent as a pager would (source 2), so
// focus-stealing prevention lets it through. Opens its own connection to $DISPLAY. Returns
// whether the request was sent; whether a window manager honours it is its own affair.
// Any thread.
bool activateWindow(uint32_t window);

// The top-level window that has the keyboard now and the process that says it owns it
// (_NET_WM_PID, 0 when the window does not say).
struct FocusedWindow {
    uint32_t window = 0;
    int32_t pid = 0;
};
// The window manager's active window when one runs, else the server's input focus taken
// up to its top-level window; nothing when no window has the keyboard. Any thread.
std::optional<FocusedWindow> focusedWindow();
// Gives the keyboard back to a top-level window: sets the server's input focus on it and,
// when a window manager runs, also asks it to activate the window (activateWindow).
// Whether it was sent. Any thread.
bool restoreFocus(uint32_t window);

// Whether a compositing manager runs on the first screen (it owns "_NET_WM_CM_S0"); only
// then do translucent windows show what lies behind them. Any thread.
bool compositorRunning();

}  // namespace vm::x11
