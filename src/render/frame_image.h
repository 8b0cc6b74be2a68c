#pragma once

#include <QImage>

#include <optional>

#include "image/image_recycler.h"
#include "image/yuv_convert.h"
#include "media/video_frame.h"

namespace vm {

// A decoded picture as an opaque colour image of its own (a copy in the imaging layer's
// format), as the preview and the exporters hand it to the frame composer; in a buffer of
// `recycler` when one is given. Any thread.
QImage imageOfFrame(const media::VideoFrame& frame, const image::ImageRecycler* recycler = nullptr);

// The same at half the picture's size in each direction (rounded down), converting a
// quarter of the pixels; a picture in BGRA is scaled down. Any thread.
QImage halfImageOfFrame(const media::VideoFrame& frame);

// The planes of a decoded 4:2:0 picture, borrowed from `frame`; nothing for a picture in BGRA.
std::optional<image::YuvFrameView> yuvViewOf(const media::VideoFrame& frame);

}  // namespace vm
