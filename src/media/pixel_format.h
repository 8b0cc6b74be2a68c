#pragma once

// Internal to the movie layer: pixel-format mapping and a reusable scaler.

#include <optional>

#include "media/av_util.h"
#include "media/video_frame.h"

namespace vm::media {

AVPixelFormat toAv(PixelFormat format);
// The layer's format for an FFmpeg one; full-range 4:2:0 counts as yuv420p.
std::optional<PixelFormat> fromAv(int format);

// The matrix a YUV picture's colours are stored with.
enum class YuvMatrix {
    bt709,  // HD: what our own recordings, the composer and the writer use
    bt601,  // SD: what a movie tagged for it (DVDs, SD video, some cameras) was made with
};

// How exactly a conversion rounds.
enum class Rounding {
    exact,  // the nearest level, chroma interpolated: for pictures written or kept
    // The library's own fast path: for 4:2:0 kept at its size one chroma sample per 2 × 2
    // block, as the composer reads it, within a few levels of exact (darker by under one on
    // average); for a picture converted on every frame of playback.
    fast,
};

// Converts pictures of one shape (format and size) into another. Not shared between threads.
class Scaler {
  public:
    // `matrix` is the source's; a YUV target is always BT.709.
    static Result<Scaler> make(AVPixelFormat from, int fromWidth, int fromHeight, bool fullRange,
                               AVPixelFormat to, int toWidth, int toHeight,
                               YuvMatrix matrix = YuvMatrix::bt709,
                               Rounding rounding = Rounding::exact);

    bool fits(AVPixelFormat from, int fromWidth, int fromHeight, AVPixelFormat to, int toWidth,
              int toHeight, YuvMatrix matrix = YuvMatrix::bt709,
              Rounding rounding = Rounding::exact) const;
    void run(const uint8_t* const src[], const int srcStride[], uint8_t* const dst[],
             const int dstStride[]) const;

  private:
    av::SwsPtr ctx_;
    AVPixelFormat from_ = AV_PIX_FMT_NONE, to_ = AV_PIX_FMT_NONE;
    YuvMatrix matrix_ = YuvMatrix::bt709;
    Rounding rounding_ = Rounding::exact;
    int fromWidth_ = 0, fromHeight_ = 0, toWidth_ = 0, toHeight_ = 0;
};

}  // namespace vm::media
