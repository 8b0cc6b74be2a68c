#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/screen.h"

namespace vm {

// What a recording records. Every rectangle here is in global points (origin at the
// bottom-left of the primary screen, y up). Pure values and functions: no X11, any thread.

enum class CaptureMode { fullScreen, window, area };

std::string_view rawValue(CaptureMode mode);
// The mode with that raw value; nothing for any other text.
std::optional<CaptureMode> captureModeFromRaw(std::string_view raw);

struct CapturableWindow {
    uint32_t id = 0;
    int32_t pid = 0;
    std::string appName = "App";
    std::string title;
    Rect frame;
    // pid and appName take no part in a window's identity.
    bool operator==(const CapturableWindow& o) const {
        return id == o.id && frame == o.frame && title == o.title;
    }
};

struct DisplayInfo {
    uint32_t id = 0;
    std::string name;
    int width = 0;
    int height = 0;
    bool operator==(const DisplayInfo&) const = default;
};

struct CaptureTarget {
    enum class Kind { display, area, window };

    Kind kind = Kind::display;
    uint32_t display = 0;     // display and area
    Rect rect;                // area
    CapturableWindow window;  // window

    static CaptureTarget makeDisplay(uint32_t id) { return {Kind::display, id, {}, {}}; }
    static CaptureTarget makeArea(uint32_t id, Rect r) { return {Kind::area, id, r, {}}; }
    static CaptureTarget makeWindow(CapturableWindow w) {
        return {Kind::window, 0, {}, std::move(w)};
    }

    bool operator==(const CaptureTarget& o) const;
};

// The part of a screen a display recording covers: the frame without the top panel's
// band when hideMenuBar is on, cut so that the pixel height stays even.
Rect recordedRegion(const Screen& screen, bool hideMenuBar);

// Fits an area into bounds: at least minSide on each side unless the bounds are
// smaller, never larger than the bounds, moved inside them.
Rect clampArea(const Rect& area, const Rect& bounds, double minSide);

// Pixel size of a capture: each side times scale, rounded half away from zero, then 2
// when below 2, else the largest even number not above it.
PixelSize evenPixelSize(Size points, double scale);

// The pointer-in-rectangle test in global coordinates: left and bottom edges inside,
// right and top edges outside.
bool pointInRect(Point p, const Rect& r);

// The first window (front to back) whose frame contains the point.
std::optional<CapturableWindow> topmost(const std::vector<CapturableWindow>& frontToBack, Point p);

// Screen lookups over the desktop's screens, in the desktop's order.
const Screen* screenWithDisplayID(const std::vector<Screen>& screens, std::optional<uint32_t> id);
const Screen* screenContaining(const std::vector<Screen>& screens, Point p);
// The screen with the largest overlap; else the first holding the centre; else the
// first screen (the primary). Nothing when there are no screens.
const Screen* screenContaining(const std::vector<Screen>& screens, const Rect& r);

// The rectangle a target records: a display's recorded region (nothing when no screen
// has its identifier), an area's rectangle, a window's listed frame.
std::optional<Rect> regionRect(const CaptureTarget& target, const std::vector<Screen>& screens,
                               bool hideMenuBar);

// The one-line description shown by the picker and written to the activity log.
std::string summary(const CaptureTarget& target, const std::vector<Screen>& screens,
                    bool hideMenuBar);

// The remembered area from its stored text ("minX minY width height") and display,
// clamped into that display's frame with a minimum side of 80 points; nothing when the
// text does not hold exactly four numbers or the display is not among the screens.
struct SavedArea {
    uint32_t display = 0;
    Rect rect;
    bool operator==(const SavedArea&) const = default;
};
std::optional<SavedArea> parseSavedArea(std::optional<std::string_view> rectText,
                                        std::optional<int64_t> displayID,
                                        const std::vector<Screen>& screens);
// The stored text of an area: four shortest round-trip decimals joined by single
// spaces, whole numbers with a trailing ".0".
std::string areaText(const Rect& r);

// The display to select after a refresh: the current one when listed, else the saved
// identifier, else the first with the saved name, else the first display.
std::optional<uint32_t> resolveSelection(std::optional<uint32_t> current,
                                         std::optional<uint32_t> savedID,
                                         std::optional<std::string_view> savedName,
                                         const std::vector<DisplayInfo>& displays);

}  // namespace vm
