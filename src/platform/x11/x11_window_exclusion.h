#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace vm::x11 {

class Connection;

// A rectangle of root-window pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
    PixelRect unite(const PixelRect& o) const {
        int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        int x1 = std::max(x + width, o.x + o.width), y1 = std::max(y + height, o.y + o.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    PixelRect intersect(const PixelRect& o) const {
        int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

// The top-level windows (children of the root) a recording keeps out: the program's own
// (by _NET_WM_PID on the window or on the client inside its frame, see own_windows.h) and
// the notification pop-ups (by _NET_WM_WINDOW_TYPE, likewise). Every question of a round
// is asked before the first answer is read.
struct TopLevelKinds {
    std::vector<xcb_window_t> own;
    std::vector<xcb_window_t> notifications;
};
TopLevelKinds classifyTopLevels(Connection& connection, const std::vector<xcb_window_t>& tops);
// The top-level windows that hold the registered own windows.
std::vector<xcb_window_t> registeredTopLevels(Connection& connection);

// Keeps windows out of a grabbed picture of the screen: the program's own windows, and
// the desktop's notification pop-ups when asked. X11 draws every window into the one
// screen picture, so where such a window lies over the grabbed region that part is
// rebuilt from the windows below it (their own pictures, kept by Composite), over the
// desktop's background where no window is: the picture desktop-background tools publish,
// else what the root window itself paints (a plain colour or a small repeated pattern).
//
// The server is never held: holding it stalls every other client, the recorded
// application among them, for as long as a grab takes. Instead the kept-out windows'
// places are asked for just before and just after the picture, in one batch with it
// (Take). Where one of them over the region moved, changed size, appeared or went in
// between, or a kept-out window came that the batch did not ask about, the picture may
// show it where the answers do not place it, and the caller takes the picture again.
// Those questions are asked only when the server has said that something changed: a
// top-level window was made, mapped, unmapped, moved, resized, restacked, reparented or
// destroyed, or a kept-out window's shape changed (structure and shape events, which come
// in order with the picture's answer). Otherwise the last answers stand; an event that
// comes before the picture's answer makes the caller take the picture again, with the
// questions.
// The notification setting may change from any thread; everything else runs on the
// grabbing thread, which owns the connection.
class WindowExclusion {
  public:
    // Watches the root window's children on `connection` (which must outlive this) so
    // that own windows and notification pop-ups are found as they come and go.
    explicit WindowExclusion(Connection& connection);
    ~WindowExclusion();
    WindowExclusion(const WindowExclusion&) = delete;
    WindowExclusion& operator=(const WindowExclusion&) = delete;

    void setExcludesNotifications(bool exclude);

    // Takes note of an event read from the connection (windows made, mapped, unmapped,
    // moved, resized, restacked, reshaped, reparented, gone).
    void noteEvent(const xcb_generic_event_t& event);

    // The questions that bracket one picture, and their answers.
    struct Take {
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_geometry_cookie_t geometry;
        };
        std::vector<xcb_window_t> windows;  // kept out
        std::vector<Asked> before, after;
        std::vector<xcb_shape_get_rectangles_cookie_t> shapes;  // after, when the server shapes
        xcb_query_tree_cookie_t stacking{};
        // What the kept-out windows cover after the picture: their shapes' rectangles (a
        // border drawn around the screen covers only its ring).
        std::vector<PixelRect> covered;
        std::vector<xcb_window_t> stackedUp;  // the root's children, bottom to top
        // The answers of an earlier take stand: nothing was asked.
        bool known = false;
    };
    // Asks where the kept-out windows are: just before asking for the picture.
    Take askBefore();
    // Asks again, and for the stacking order: just after asking for the picture.
    void askAfter(Take& take);
    // Reads the answers, once the events up to the picture were noted. False when the
    // picture may show a kept-out window over `region` where the answers do not place it.
    bool settle(Take& take, const PixelRect& region);
    // Rebuilds the parts of `bgra` (the picture of `region`, width × 4 bytes a row) that
    // the kept-out windows of a settled take cover.
    void apply(uint8_t* bgra, const PixelRect& region, const Take& take);

  private:
    // The kept-out top-level windows; asks the server only when windows came, went or
    // were registered since the last time.
    std::vector<xcb_window_t> excludedTopLevels();

    // Asks for the desktop's own background, repeated every kTile pixels, as the root
    // window paints it.
    xcb_get_image_cookie_t askDesktopTile();

    Connection& connection_;
    std::mutex mutex_;  // guards the setting
    bool excludeNotifications_ = false;

    // Grabbing thread only.
    bool windowsChanged_ = true;
    // Whether a window's place, stacking or shape may have changed since the last answers.
    bool placesChanged_ = true;
    // A window below the kept-out ones, whose picture may show where they are taken out.
    struct Below {
        xcb_window_t window;
        PixelRect outer;
        bool opaque;  // no alpha: whatever lies below it does not show through
    };
    // The last settled answers, while they still hold, and the places of the windows
    // below once asked for.
    struct Known {
        std::vector<xcb_window_t> windows;
        std::vector<PixelRect> covered;
        std::vector<xcb_window_t> stackedUp;
        std::optional<std::vector<Below>> below;
    };
    std::optional<Known> known_;
    uint8_t shapeEvent_ = 0;  // the SHAPE extension's first event
    TopLevelKinds kinds_;
    std::vector<uint32_t> registered_;
    std::vector<xcb_window_t> registeredTops_;
    xcb_window_t standIn_ = XCB_NONE;  // see askDesktopTile()
    bool shapes_ = false;              // the server has the SHAPE extension
};

}  // namespace vm::x11
