#pragma once

#include <cstdint>
#include <vector>

namespace vm {

// The program's own windows, which display and area recordings keep out of their picture
// and their clicks, frame by frame, wherever the windows are, as they move, change size,
// appear and go.
//
// A top-level window is ours by itself when it, or the client window a window manager put
// inside it, carries _NET_WM_PID equal to this process's id. Qt sets that on every window
// it makes (main windows, dialogs, menus, tooltips, frameless panels, shaped overlays), so
// windows built with Qt need nothing more. A window made without it (with plain xcb, or by
// a helper process) counts once registered here, until unregistered.
//
// Any thread, at any time (also before and between recordings).
void registerOwnWindow(uint32_t window);
void unregisterOwnWindow(uint32_t window);
std::vector<uint32_t> registeredOwnWindows();

}  // namespace vm
