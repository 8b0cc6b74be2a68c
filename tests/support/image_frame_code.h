#pragma once

#include <QImage>

#include <cstdint>
#include <optional>

#include "fixtures/frame_code.h"
#include "media/video_frame.h"

namespace vm::testing {

// The frame number a fixture picture carries, read from a Qt image of any format (what
// the player, the exporters and the thumbnails hand out); nullopt when it carries none.
inline std::optional<uint32_t> frameCodeOf(const QImage& image) {
    const QImage colour = image.convertToFormat(QImage::Format_ARGB32);
    media::ImageView view;
    view.format = media::PixelFormat::bgra;
    view.width = colour.width();
    view.height = colour.height();
    view.data[0] = colour.constBits();
    view.stride[0] = static_cast<int>(colour.bytesPerLine());
    return readFrameCode(view);
}

}  // namespace vm::testing
