#pragma once

#include <vector>

#include "models/kept_range.h"
#include "render/canvas_geometry.h"
#include "render/canvas_rect.h"

namespace vm {

// Geometry of the editor's timed items and on-canvas handles. Pure functions over values.

struct ItemRange {
    double start = 0;
    double end = 0;
};

// Where a new item of `length` seconds goes at source time t: inside the clip holding t
// (else the clip whose middle is nearest, the earlier on a tie), starting at t but never
// later than 0.6 s before the clip's end, cut at the clip's end. `ranges` are the clip
// map's (sorted, each longer than 1 ms); without any, 0 … min(length, sourceDuration).
ItemRange segmentRange(const std::vector<KeptRange>& ranges, double t, double length,
                       double sourceDuration);

// A new blur region's rectangle in recording pixels (origin top left) in a W × H
// recording: 28 % × 10 % of it, centred, moved diagonally by 3.5 % of the shorter side for
// each of the `overlapping` regions already there, kept inside.
struct PixelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const PixelRect&) const = default;
};
PixelRect defaultBlurRect(double width, double height, int overlapping);

// A canvas rectangle (output pixels, origin bottom left) back in recording pixels (origin
// top left) under the viewport `view`, the canvas's video rectangle and fit: clamped to
// the W × H picture, at least 8 pixels on a side.
PixelRect sourceRectOfCanvas(const CanvasRect& rect, const Viewport& view,
                             const CanvasGeometry& geometry, double width, double height);

}  // namespace vm
