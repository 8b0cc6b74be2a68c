#pragma once

// Internal to the movie layer: pixel-format mapping and a reusable scaler.

#include <optional>

#include "media/av_util.h"
#include "media/video_frame.h"

namespace vm::media {

AVPixelFormat toAv(PixelFormat format);
// The layer's format for an FFmpeg one; full-range 4:2:0 counts as yuv420p.
std::optional<PixelFormat> fromAv(int format);

// Converts pictures of one shape (format and size) into another. Not shared between threads.
class Scaler {
  public:
    static Result<Scaler> make(AVPixelFormat from, int fromWidth, int fromHeight, bool fullRange,
                               AVPixelFormat to, int toWidth, int toHeight);

    bool fits(AVPixelFormat from, int fromWidth, int fromHeight, AVPixelFormat to, int toWidth,
              int toHeight) const;
    void run(const uint8_t* const src[], const int srcStride[], uint8_t* const dst[],
             const int dstStride[]) const;

  private:
    av::SwsPtr ctx_;
    AVPixelFormat from_ = AV_PIX_FMT_NONE, to_ = AV_PIX_FMT_NONE;
    int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
};

}  // namespace vm::media
