#pragma once

#include <QImage>

#include <span>
#include <vector>

#include "models/edit_segments.h"
#include "render/canvas_geometry.h"

namespace vm {

// Blur regions hide parts of the screen recording for a stretch of source time. They are
// applied to the raw screen frame before it is zoomed, so a redaction stays on its content
// whatever the zoom.

// The kernel sizes of a region whose shorter side is m pixels: the Gaussian sigma of `blur`
// and the cell size of `blur` and `pixelate` (strength used within 0 … 1).
struct RedactionKernel {
    double sigma = 0;
    double cell = 0;
};
RedactionKernel redactionKernel(RedactStyle style, double shorterSide, double strength);

// Whether some region is active at t (start ≤ t ≤ end): only then is there anything to cover.
bool redactsAt(std::span<const BlurRegion> regions, double t);

// Covers every region active at t (start ≤ t ≤ end) in `frame` (the screen frame, image rows
// from the top), in list order. Each covering is made from the unredacted frame, so
// overlapping regions do not compound; the later one lies on top. Regions are clipped to the
// frame; one thinner than 2 pixels after clipping, or with a coordinate that is not a
// finite number, is skipped. A `block` region whose colour text cannot be read is drawn in
// #17171B. Any thread; only `frame` is written.
void redact(QImage& frame, std::span<const BlurRegion> regions, double t);

// Where the regions active at t lie on the canvas for the editor's handles: canvas
// rectangles (origin lower left), not clipped, each side at least 1, in list order.
struct RegionFrame {
    Uuid id;
    CanvasRect rect;
};
std::vector<RegionFrame> blurFrames(std::span<const BlurRegion> regions, double t,
                                    const CanvasGeometry& geometry, const Viewport& view);

}  // namespace vm
