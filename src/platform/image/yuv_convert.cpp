#include "platform/image/yuv_convert.h"

#include <algorithm>
#include <vector>

#include "platform/image/pixels.h"

namespace vm::image {
namespace {

// BT.709 limited range in 16-bit fixed point: Y' 16 … 235 and Cb, Cr 16 … 240 to R'G'B'.
constexpr int32_t kLuma = 76309;    // 1.164383 = 255 / 219
constexpr int32_t kRedV = 117489;   // 1.792741
constexpr int32_t kGreenU = 13975;  // 0.213249
constexpr int32_t kGreenV = 34925;  // 0.532909
constexpr int32_t kBlueU = 138438;  // 2.112402
constexpr int32_t kRound = 1 << 15;

inline uint32_t clampByte(int32_t value) {
    return static_cast<uint32_t>(std::clamp(value >> 16, 0, 255));
}

inline uint32_t pixel(int32_t luma, int32_t red, int32_t green, int32_t blue) {
    return 0xff000000u | clampByte(luma + red) << 16 | clampByte(luma + green) << 8 |
           clampByte(luma + blue);
}

// Chroma terms of one chroma row, per chroma sample.
struct ChromaRow {
    std::vector<int32_t> red, green, blue;
};

void loadChroma(const YuvFrameView& f, int chromaRow, ChromaRow& out) {
    const int samples = (f.width + 1) / 2;
    out.red.resize(samples);
    out.green.resize(samples);
    out.blue.resize(samples);
    const uint8_t* u = f.u + static_cast<qsizetype>(chromaRow) * f.uStride;
    const uint8_t* v = f.layout == ChromaLayout::nv12
                           ? u + 1
                           : f.v + static_cast<qsizetype>(chromaRow) * f.vStride;
    const int step = f.layout == ChromaLayout::nv12 ? 2 : 1;
    for (int i = 0; i < samples; ++i) {
        const int32_t cb = u[i * step] - 128;
        const int32_t cr = v[i * step] - 128;
        out.red[i] = kRedV * cr + kRound;
        out.green[i] = -kGreenU * cb - kGreenV * cr + kRound;
        out.blue[i] = kBlueU * cb + kRound;
    }
}

void convertRow(const uint8_t* luma, const ChromaRow& chroma, int width, uint32_t* out) {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        const int32_t y0 = (luma[2 * i] - 16) * kLuma;
        const int32_t y1 = (luma[2 * i + 1] - 16) * kLuma;
        out[2 * i] = pixel(y0, chroma.red[i], chroma.green[i], chroma.blue[i]);
        out[2 * i + 1] = pixel(y1, chroma.red[i], chroma.green[i], chroma.blue[i]);
    }
    if (width % 2) {
        const int32_t y = (luma[width - 1] - 16) * kLuma;
        out[width - 1] = pixel(y, chroma.red[pairs], chroma.green[pairs], chroma.blue[pairs]);
    }
}

void convertHalfRow(const uint8_t* top, const uint8_t* bottom, const ChromaRow& chroma, int width,
                    uint32_t* out) {
    for (int i = 0; i < width; ++i) {
        const int32_t sum = top[2 * i] + top[2 * i + 1] + bottom[2 * i] + bottom[2 * i + 1];
        const int32_t luma = ((sum + 2) / 4 - 16) * kLuma;
        out[i] = pixel(luma, chroma.red[i], chroma.green[i], chroma.blue[i]);
    }
}

}  // namespace

void yuvToBgra(const YuvFrameView& frame, uint8_t* target, qsizetype targetStride,
               ThreadPool& pool) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.y || !frame.u)
        return;
    if (frame.layout == ChromaLayout::yuv420p && !frame.v)
        return;
    const int chromaRows = (frame.height + 1) / 2;
    pool.parallelFor(chromaRows, 4, [&](int begin, int end) {
        ChromaRow chroma;
        for (int c = begin; c < end; ++c) {
            loadChroma(frame, c, chroma);
            for (int y = 2 * c; y < std::min(2 * c + 2, frame.height); ++y) {
                convertRow(frame.y + static_cast<qsizetype>(y) * frame.yStride, chroma, frame.width,
                           reinterpret_cast<uint32_t*>(target + y * targetStride));
            }
        }
    });
}

QImage yuvToImage(const YuvFrameView& frame, ThreadPool& pool) {
    QImage image = makeColorImage(frame.width, frame.height);
    if (image.isNull())
        return image;
    yuvToBgra(frame, image.bits(), image.bytesPerLine(), pool);
    return image;
}

QImage yuvToHalfImage(const YuvFrameView& frame, ThreadPool& pool) {
    const int width = frame.width / 2;
    const int height = frame.height / 2;
    if (width <= 0 || height <= 0 || !frame.y || !frame.u ||
        (frame.layout == ChromaLayout::yuv420p && !frame.v))
        return {};
    QImage image = makeColorImage(width, height);
    if (image.isNull())
        return image;
    pool.parallelFor(height, 8, [&](int begin, int end) {
        ChromaRow chroma;
        for (int row = begin; row < end; ++row) {
            loadChroma(frame, row, chroma);
            const uint8_t* top = frame.y + static_cast<qsizetype>(2 * row) * frame.yStride;
            convertHalfRow(top, top + frame.yStride, chroma, width,
                           reinterpret_cast<uint32_t*>(image.scanLine(row)));
        }
    });
    return image;
}

}  // namespace vm::image
