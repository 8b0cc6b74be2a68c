#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "base/screen.h"
#include "platform/x11/input_event.h"
#include "platform/x11/screen_space.h"

namespace vm {

namespace x11 {
class Connection;
// The global-point conversion of a connection's desktop (follows the primary monitor).
ScreenSpace screenSpaceOf(Connection& connection);
// The top-level window (a child of the root) that holds a window, and the window's
// offset inside it; nothing when the window is gone.
struct TopLevel {
    uint32_t window = 0;
    int offsetX = 0;
    int offsetY = 0;
};
std::optional<TopLevel> topLevelOf(Connection& connection, uint32_t window);
}  // namespace x11

// One top-level window of the desktop as the window list gives it.
struct DesktopWindow {
    uint32_t id = 0;
    int32_t pid = 0;      // 0 when the window does not say
    std::string appName;  // empty when the window gives no class
    std::string title;
    Rect frame;        // global points
    double alpha = 1;  // the window's opacity hint, 1 without one
};

// A window's icon: straight (not premultiplied) ARGB, one 32-bit value a pixel, rows top
// to bottom.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

// The X11 desktop: monitors, the window list, the pointer. Owns its own connection;
// one thread at a time (the caller's). Every rectangle and point it hands out is in
// global points, converted through ScreenSpace.
class X11Desktop {
  public:
    // Opens $DISPLAY. Fails when no X server answers.
    static Result<std::unique_ptr<X11Desktop>> open();
    ~X11Desktop();

    // The monitors from RandR in the server's order with the primary one first;
    // without RandR monitors, the whole root window as one screen. Identifiers are
    // RandR output numbers, stable while the output stays connected.
    std::vector<Screen> screens();
    // The conversion in force (follows the primary monitor; looked up at most once a
    // second).
    ScreenSpace space();

    // Normal top-level windows front to back: from the window manager's stacking list
    // when one runs, else from the server's window tree. Unmapped, desktop and dock
    // windows are left out.
    std::vector<DesktopWindow> windows();
    // A window's current frame; nothing when it is gone or unmapped.
    std::optional<Rect> frameOfWindow(uint32_t id);
    // The window's icon (_NET_WM_ICON) closest to `side` pixels, preferring a larger one;
    // nothing when it has none.
    std::optional<WindowIcon> windowIcon(uint32_t id, int side);
    Point pointerLocation();
    // The same, without waiting: askPointer sends the question and returns its ticket;
    // takePointer gives the answer, or nothing while the server has not answered yet
    // (wait false) or when the question failed. Lets a sampler keep its pace while the
    // server is busy.
    uint32_t askPointer();
    std::optional<Point> takePointer(uint32_t ticket, bool wait);
    // The cursor image showing now (XFixes); nothing when the server cannot say.
    std::optional<CursorImage> cursorImage();

  private:
    explicit X11Desktop(std::unique_ptr<x11::Connection> connection);
    std::optional<DesktopWindow> describe(uint32_t id, const ScreenSpace& space);
    std::optional<Rect> rootFrame(uint32_t id);

    std::unique_ptr<x11::Connection> connection_;
    bool xfixesReady_ = false;
    std::optional<ScreenSpace> space_;
    int64_t spaceAskedNs_ = 0;
};

}  // namespace vm
