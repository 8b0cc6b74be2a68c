#pragma once

#include <QImage>

#include <cstdint>

#include "image/thread_pool.h"

namespace vm::image {

// How the chroma of a 4:2:0 frame is stored.
enum class ChromaLayout {
    nv12,     // one plane of interleaved U, V pairs (what hardware decoders give)
    yuv420p,  // separate U and V planes (what software decoders give)
};

// A decoded 4:2:0 frame, borrowed: plane pointers and strides in bytes, as a decoder hands
// them out. For nv12 `v` and `vStride` are unused. The chroma planes have (width + 1) / 2
// by (height + 1) / 2 samples. Nothing here is owned.
struct YuvFrameView {
    ChromaLayout layout = ChromaLayout::nv12;
    int width = 0;
    int height = 0;
    const uint8_t* y = nullptr;
    int yStride = 0;
    const uint8_t* u = nullptr;  // the interleaved UV plane for nv12
    int uStride = 0;
    const uint8_t* v = nullptr;
    int vStride = 0;
};

// Converts a frame in BT.709 limited range (the encoding of HEVC and H.264 screen and webcam
// movies) to opaque colour pixels of the colour format (bytes B, G, R, 255) at `target`,
// `targetStride` bytes per row, with one chroma sample per 2 × 2 block of pixels.
// The target must hold width × height pixels. Rows are split across `pool`.
void yuvToBgra(const YuvFrameView& frame, uint8_t* target, qsizetype targetStride,
               ThreadPool& pool = ThreadPool::shared());

// Converts pixels [begin, end) of row `row` of the frame as yuvToBgra does, bit for bit, to
// end − begin colour pixels at `target`: for a reader that needs only part of a frame.
// The row and the span must lie inside the frame.
void yuvSpanToBgra(const YuvFrameView& frame, int row, int begin, int end, uint32_t* target);

// The frame as a new opaque colour image; a null image when the frame has no pixels.
QImage yuvToImage(const YuvFrameView& frame, ThreadPool& pool = ThreadPool::shared());

// The frame at half its size in each direction (width / 2 × height / 2, rounded down), as
// a new opaque colour image: each pixel is the 2 × 2 block of luma it covers, averaged, with
// the block's one chroma sample. Converts a quarter of the pixels of yuvToImage, for
// pictures that are shown at half their size or less anyway. A null image when the frame is
// smaller than 2 × 2.
QImage yuvToHalfImage(const YuvFrameView& frame, ThreadPool& pool = ThreadPool::shared());

// The planes of a 4:2:0 picture to write: luma at full size, Cb and Cr at half size in
// each direction. Borrowed.
struct YuvPlanes {
    uint8_t* y = nullptr;
    int yStride = 0;
    uint8_t* u = nullptr;
    int uStride = 0;
    uint8_t* v = nullptr;
    int vStride = 0;
};

// Converts colour pixels (bytes B, G, R, A; the alpha is ignored, as for an opaque canvas)
// to BT.709 limited range 4:2:0, the encoding the exporters write: luma per pixel, Cb and
// Cr from the average colour of each 2 × 2 block (centred between its pixels). Width and
// height must be even. In 15-bit fixed point with rounding, a step away from the exact
// values at most. Rows are split across `pool`.
void bgraToYuv420(const uint8_t* source, qsizetype sourceStride, int width, int height,
                  const YuvPlanes& target, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
