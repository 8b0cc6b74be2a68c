#pragma once

#include <QImage>
#include <QPainter>

#include <functional>

#include "image/image_recycler.h"
#include "image/resample.h"
#include "image/thread_pool.h"
#include "render/canvas_geometry.h"
#include "render/canvas_layers.h"

namespace vm {

// Draws the framed screen of one output frame: the (already redacted) screen frame zoomed to
// the viewport and fitted into the video rectangle in one resample, the pointer effects and
// the chrome bar over it, all inside the block's rounded corners, over the background with
// the block's shadow. During a scene change (screen weight s below 1) the framed screen
// shrinks to k = 1 − 0.06 × (1 − s) of its size about the block's centre and fades with s,
// its shadow too; at s ≤ 0.001 only the background remains.
struct ScreenPass {
    const CanvasGeometry& geometry;
    const CanvasLayers& layers;
    image::ThreadPool& pool = image::ThreadPool::shared();  // splits the per-pixel work
    // The frame's size relative to the recording's pixels: 0.5 for a frame made at half size.
    double sourceScale = 1;
    // Where the canvases come from: reused buffers when given, else fresh images.
    const image::ImageRecycler* canvases = nullptr;

    // Draws over the content in canvas image coordinates (rows from the top), clipped to the
    // block; may be empty.
    using Overlay = std::function<void(QPainter&)>;

    // frame: srcW × srcH colour image or decoded frame (times sourceScale); a frame is
    // converted only where the screen shows it. animatedBackground: this frame's
    // background when the background is animated, else null. Returns a new canvas-sized image. Any
    // thread.
    QImage draw(const image::SourcePixels& frame, const Viewport& view, double screenWeight,
                const QImage* animatedBackground, const Overlay& overlay) const;

  private:
    // The canvas pixels the screen's resample overwrites whole: inside both the placed
    // picture's pixels and the block's full coverage. Empty when nothing is drawn.
    QRect covered(const image::SourcePixels& frame, const Viewport& view) const;
    void drawContent(QImage& target, const image::SourcePixels& frame, const Viewport& view,
                     const QImage& mask, const Overlay& overlay) const;
};

}  // namespace vm
