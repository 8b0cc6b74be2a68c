#pragma once

#include <QImage>

#include <functional>

#include "image/yuv_convert.h"

namespace vm {

class FrameComposer;

// What an exporter draws with: the frame composer's canvas size and its drawing of one
// output frame. The editor fills it from the export's FrameComposer (canvasW × canvasH and
// compose(source:camera:at:)), so the exporters depend on nothing else of the composer.
struct FrameDrawer {
    int canvasWidth = 0;  // pixels; the output file has exactly this size
    int canvasHeight = 0;
    // Draws the output frame for the oriented screen picture, the webcam picture (or none)
    // and the source time in seconds. Returns a canvasWidth × canvasHeight colour image
    // (premultiplied BGRA, sRGB), or a null image when no picture could be made. Called
    // from one thread at a time unless `concurrent`.
    std::function<QImage(const QImage& screen, const QImage* camera, double sourceTime)> compose;
    // Optional, both or neither (drawerFor sets them). The smallest screen picture, relative
    // to the recording, that draws the frame at a source time as well as the full one: 0.5
    // while the screen is drawn at half its size or less, else 1. And the drawing of a screen
    // picture made at `sourceScale` of the recording's size. An exporter that has them
    // converts a quarter of the pixels wherever half a picture is enough.
    std::function<double(double sourceTime)> sourceScaleAt = nullptr;
    std::function<QImage(const QImage& screen, const QImage* camera, double sourceTime,
                         double sourceScale)>
        composeAtScale = nullptr;
    // Optional: the drawing of a screen picture as decoded, 4:2:0 in the recording's
    // orientation and size, which converts only the pixels the frame shows. An exporter that
    // has it hands such pictures over unconverted.
    std::function<QImage(const image::YuvFrameView& screen, const QImage* camera,
                         double sourceTime)>
        composeDecoded = nullptr;
    // compose may run on several threads at once (the frame composer's may), so the MP4
    // export draws several frames at a time, in any order.
    bool concurrent = false;
};

// The drawer of an export's composer, which must outlive it. The composer draws no webcam
// picture yet, so the camera picture goes no further.
FrameDrawer drawerFor(const FrameComposer& composer);

}  // namespace vm
