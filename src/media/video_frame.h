#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"

struct AVFrame;

namespace vm::media {

// The pixel layouts the layer hands out and takes in.
enum class PixelFormat {
    nv12,     // 8-bit 4:2:0, a luma plane and one interleaved CbCr plane
    yuv420p,  // 8-bit 4:2:0, three planes
    bgra,     // 8-bit B, G, R, A in one plane
};

// A borrowed look at pixels: up to three planes (a fourth slot stays empty) with their row strides
// in bytes. It owns nothing; whoever made it keeps the pixels alive while it is used.
struct ImageView {
    PixelFormat format = PixelFormat::bgra;
    int width = 0;
    int height = 0;
    std::array<const uint8_t*, 4> data{};
    std::array<int, 4> stride{};
    bool fullRange = false;  // YUV only: full-range (JPEG) levels rather than video levels
};

// One decoded picture. A value that shares the decoder's buffer through FFmpeg's reference
// counting: copying it copies no pixels, and the pixels stay valid while any copy lives,
// on any thread. The pixels are read-only.
class VideoFrame {
  public:
    VideoFrame() = default;

    bool empty() const { return !frame_; }
    PixelFormat format() const { return format_; }
    int width() const;
    int height() const;
    double pts() const { return pts_; }  // presentation time in seconds, in the frame's source
    ImageView view() const;

    // For the movie layer only: the FFmpeg frame behind the value.
    const AVFrame* avFrame() const { return frame_.get(); }
    // Takes a new reference to `frame`, whose format must be one of PixelFormat's.
    static VideoFrame wrap(const AVFrame* frame, PixelFormat format, double pts);

  private:
    std::shared_ptr<AVFrame> frame_;
    PixelFormat format_ = PixelFormat::bgra;
    double pts_ = 0;
};

// Pixels owned by the value, tightly packed BGRA (stride = 4 × width).
struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    ImageView view() const;
};

}  // namespace vm::media
