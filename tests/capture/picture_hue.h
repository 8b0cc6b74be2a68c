#pragma once

#include "media/video_decoder.h"

namespace vm::testing {

// The colour of a decoded picture at a point, as its chroma says: which of red, blue or
// neither the encoder kept there (the movie is lossy, so only the dominant hue counts).
enum class Hue { red, blue, other };

inline Hue hueAt(const media::VideoFrame& frame, int x, int y) {
    media::ImageView v = frame.view();
    int u = 0, w = 0;
    if (v.format == media::PixelFormat::nv12) {
        const uint8_t* uv = v.data[1] + (y / 2) * v.stride[1] + (x / 2) * 2;
        u = uv[0];
        w = uv[1];
    } else if (v.format == media::PixelFormat::yuv420p) {
        u = v.data[1][(y / 2) * v.stride[1] + x / 2];
        w = v.data[2][(y / 2) * v.stride[2] + x / 2];
    } else {
        const uint8_t* p = v.data[0] + y * v.stride[0] + x * 4;
        if (p[2] > 180 && p[0] < 80)
            return Hue::red;
        if (p[0] > 180 && p[2] < 80)
            return Hue::blue;
        return Hue::other;
    }
    if (w > 200 && u < 128)
        return Hue::red;
    if (u > 200 && w < 160)
        return Hue::blue;
    return Hue::other;
}

}  // namespace vm::testing
