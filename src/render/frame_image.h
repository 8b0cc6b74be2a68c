#pragma once

#include <QImage>

#include "platform/media/video_frame.h"

namespace vm {

// A decoded picture as an opaque colour image of its own (a copy in the imaging layer's
// format), as the preview and the exporters hand it to the frame composer. Any thread.
QImage imageOfFrame(const media::VideoFrame& frame);

}  // namespace vm
