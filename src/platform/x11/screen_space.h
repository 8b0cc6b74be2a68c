#pragma once

#include "base/geometry.h"

namespace vm {

// The one conversion between X11's root-window pixels (origin at the top-left of the
// root window, y down) and the program's global points (origin at the bottom-left of
// the primary monitor, y up). X11 has no points: one point is one pixel here, so the
// conversion only turns the y axis over at the primary monitor's bottom edge.
struct ScreenSpace {
    // Bottom edge of the primary monitor in root-window pixels (its y plus its height).
    double primaryBottom = 0;

    Point toGlobal(Point px) const { return {px.x, primaryBottom - px.y}; }
    Point toX11(Point global) const { return {global.x, primaryBottom - global.y}; }
    Rect toGlobal(const Rect& px) const {
        return {px.x, primaryBottom - px.maxY(), px.width, px.height};
    }
    Rect toX11(const Rect& global) const {
        return {global.x, primaryBottom - global.maxY(), global.width, global.height};
    }
};

}  // namespace vm
