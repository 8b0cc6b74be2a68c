#pragma once

#include <optional>

#include "render/canvas_rect.h"

namespace vm {

// What the canvas layout depends on, in plain numbers.
struct CanvasInput {
    double srcW = 0;  // the recording's pixel size; both must be positive and finite
    double srcH = 0;
    bool background = true;            // false: the canvas is just the framed video
    std::optional<double> aspect;      // canvas width / height; absent: the recording's own
    bool chromeBar = false;            // a window-chrome bar sits above the video
    double paddingFraction = 0.07;     // of the shorter canvas side
    double cornerRadius = 20;          // at the reference width of 1920 pixels
    std::optional<int> resolutionCap;  // limit on the longer canvas side; absent: native
};

// Where the framed video lies on the output canvas, worked out once per composer.
// Canvas coordinates have the origin at the lower left and y upwards.
struct CanvasGeometry {
    static constexpr double kReferenceWidth = 1920;
    static constexpr double kChromeShare = 0.052;  // bar height over block width

    double srcW = 0;
    double srcH = 0;
    int canvasW = 0;  // both even
    int canvasH = 0;
    double uiScale = 1;  // canvasW / 1920: multiplies every length given at the reference width
    double padding = 0;
    CanvasRect block;         // the framed block, chrome bar included (also the full-frame webcam)
    CanvasRect videoRect;     // the screen video inside it, below the bar
    double chromeHeight = 0;  // the bar's height (0 without a bar)
    double fit = 1;           // recording pixels to canvas pixels
    double cornerRadius = 0;  // of the block, in canvas pixels

    // Lays out the canvas. The caller guarantees finite positive source sides (a recording
    // of 0 pixels is refused before a composer is built).
    static CanvasGeometry make(const CanvasInput& input);
};

// The part of the recording the zoom camera shows: zoom z and the lower-left corner of the
// visible window, in recording pixels with the origin at the lower left.
struct Viewport {
    double z = 1;
    double x = 0;
    double y = 0;
    bool operator==(const Viewport&) const = default;
};

// The viewport for a camera of zoom z centred at (cx, cy) in recording pixels with the origin
// at the top left: the window of size (srcW / z, srcH / z), never larger than the recording,
// centred on the camera and moved back inside the recording where it would leave it.
// A centre that is not a number counts as 0 before the window is moved inside.
Viewport viewportFor(double srcW, double srcH, double z, double cx, double cy);

// Where a recording point (x, y) (origin top left) lands on the canvas for a viewport.
struct CanvasPoint {
    double x = 0;
    double y = 0;
};
CanvasPoint toCanvas(const CanvasGeometry& geometry, const Viewport& view, double x, double y);

// The visible window of the recording (origin lower left) and the canvas rectangle it is
// drawn into, for the one-pass zoom-and-fit resample.
struct ZoomPlacement {
    CanvasRect from;
    CanvasRect to;
};
ZoomPlacement zoomPlacement(const CanvasGeometry& geometry, const Viewport& view);

}  // namespace vm
