#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"

namespace vm {

// One screen (a monitor of the desktop) as the rest of the program sees it: rectangles
// in global points (origin at the bottom-left of the primary screen, y up).
struct Screen {
    uint32_t displayID = 0;
    std::string name;
    Rect frame;
    // The frame without the panels' bands (the desktop's work area on this screen).
    Rect visibleFrame;
    // Device pixels per point.
    double scale = 1.0;
    bool operator==(const Screen&) const = default;
};

}  // namespace vm
