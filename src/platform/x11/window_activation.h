#pragma once

#include <cstdint>

namespace vm::x11 {

// Asks the window manager to activate a top-level window (and so its application): the
// EWMH _NET_ACTIVE_WINDOW request on the root window, sent as a pager would (source 2), so
// focus-stealing prevention lets it through. Opens its own connection to $DISPLAY. Returns
// whether the request was sent; whether a window manager honours it is its own affair.
// Any thread.
bool activateWindow(uint32_t window);

}  // namespace vm::x11
