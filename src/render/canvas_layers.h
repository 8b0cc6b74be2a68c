#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include "models/background_choice.h"
#include "models/looks.h"
#include "render/canvas_geometry.h"

namespace vm {

// What the canvas images depend on besides the geometry.
struct LayerInput {
    BackgroundChoice background = BackgroundChoice::gradient(std::string(kDefaultGradientId));
    double backgroundBlur = 0;  // at the reference width
    bool shadow = true;
    WindowFrameStyle windowFrame = WindowFrameStyle::none;
};

// The canvas images that follow from the geometry alone, made once per composer and only
// read afterwards (from any number of threads). Canvas-sized images use image rows (top
// first); masks are the imaging layer's Alpha8 coverage.
struct CanvasLayers {
    QImage backgroundPlain;  // the background; opaque black for an animated one (drawn per frame)
    QImage backgroundWithShadow;  // the block's shadow laid over it
    QImage shadow;                // darkness of the block's shadow; null when there is none
    QImage mask;                  // where the framed block is, its corners rounded
    QRect maskFull;               // a rectangle wholly inside `mask`'s full coverage, or empty
    QImage chrome;                // the window-chrome bar; null when there is none
    QPointF chromeAt;             // the bar's top-left corner in canvas image coordinates

    // Makes every layer. The shadow exists only with `shadow` on and a padding above 2
    // pixels; the bar only with a window frame whose bar is taller than 2 pixels.
    static CanvasLayers make(const CanvasGeometry& geometry, const LayerInput& input);
};

// The window-chrome bar of a style at w × h pixels (three window dots, and for `browser`
// an address field); null when a side is below 1 or the style is `none`.
QImage makeChrome(WindowFrameStyle style, int width, int height);

// The soft shadow of a shape given as canvas-sized coverage: half the shape's coverage,
// moved down by 6 × uiScale and blurred with sigma 14 × uiScale, as a darkness mask of the
// same size. Also used for the webcam bubble.
QImage dropShadow(const QImage& coverage, double uiScale);

}  // namespace vm
