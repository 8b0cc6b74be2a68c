#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture_target.h"
#include "platform/x11/x11_desktop.h"

namespace vm {

// The windows a recording may follow, read from the desktop. Every caller passes a
// minimum side of 60 points.
namespace WindowLister {

// The capturable windows of other processes now on screen, front to back: at least
// minSide wide and high, more opaque than 0.05, not of process ownPid. A window that
// names no process is kept (many X11 clients never set _NET_WM_PID).
std::vector<CapturableWindow> capturable(const std::vector<DesktopWindow>& frontToBack,
                                         double minSide, int32_t ownPid);

// The same, asked of the desktop now for this process. Main thread.
std::vector<CapturableWindow> onScreenWindows(X11Desktop& desktop, double minSide);

// A window's current frame in global points; nothing when it is gone or unmapped.
std::optional<Rect> frame(X11Desktop& desktop, uint32_t window);

}  // namespace WindowLister

}  // namespace vm
