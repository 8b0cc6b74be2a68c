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

// Pixels [begin, end) of one luma row; the chroma planes hold a sample every `step` bytes.
template <int step>
void convertSpan(const uint8_t* luma, const uint8_t* u, const uint8_t* v, int begin, int end,
                 uint32_t* out) {
    const auto at = [&](int x) {
        const int32_t cb = u[(x / 2) * step] - 128;
        const int32_t cr = v[(x / 2) * step] - 128;
        return pixel((luma[x] - 16) * kLuma, kRedV * cr + kRound,
                     -kGreenU * cb - kGreenV * cr + kRound, kBlueU * cb + kRound);
    };
    int x = begin;
    if (x < end && x % 2) {
        *out++ = at(x++);
    }
    // Whole pairs share one chroma sample; indexed from the first pair so that the loop
    // vectorizes.
    const int pairs = (end - x) / 2;
    const uint8_t* l = luma + x;
    const uint8_t* cu = u + (x / 2) * step;
    const uint8_t* cv = v + (x / 2) * step;
    for (int i = 0; i < pairs; ++i) {
        const int32_t cb = cu[i * step] - 128;
        const int32_t cr = cv[i * step] - 128;
        const int32_t red = kRedV * cr + kRound;
        const int32_t green = -kGreenU * cb - kGreenV * cr + kRound;
        const int32_t blue = kBlueU * cb + kRound;
        out[2 * i] = pixel((l[2 * i] - 16) * kLuma, red, green, blue);
        out[2 * i + 1] = pixel((l[2 * i + 1] - 16) * kLuma, red, green, blue);
    }
    x += 2 * pairs;
    if (x < end) {
        out[2 * pairs] = at(x);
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

// R'G'B' to BT.709 limited range Y'CbCr in 16-bit fixed point: 219 / 255 and 224 / 255 of
// the matrix, so luma lands in 16 … 235 and chroma in 16 … 240. Each chroma row sums to 0.
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int32_t kUr = -6596, kUg = -22188, kUb = 28784;
constexpr int32_t kVr = 28784, kVg = -26145, kVb = -2639;
constexpr int32_t kLumaOffset = (16 << 16) + (1 << 15);
// Chroma is computed from the sum of four pixels: two more bits to shift out.
constexpr int32_t kChromaOffset = (128 << 18) + (1 << 17);

void lumaRow(const uint8_t* bgra, int width, uint8_t* out) {
    for (int i = 0; i < width; ++i) {
        const int32_t b = bgra[4 * i], g = bgra[4 * i + 1], r = bgra[4 * i + 2];
        out[i] = static_cast<uint8_t>((kYr * r + kYg * g + kYb * b + kLumaOffset) >> 16);
    }
}

void chromaRow(const uint8_t* top, const uint8_t* bottom, int pairs, uint8_t* u, uint8_t* v) {
    for (int i = 0; i < pairs; ++i) {
        const int32_t b = top[8 * i] + top[8 * i + 4] + bottom[8 * i] + bottom[8 * i + 4];
        const int32_t g = top[8 * i + 1] + top[8 * i + 5] + bottom[8 * i + 1] + bottom[8 * i + 5];
        const int32_t r = top[8 * i + 2] + top[8 * i + 6] + bottom[8 * i + 2] + bottom[8 * i + 6];
        u[i] = static_cast<uint8_t>((kUr * r + kUg * g + kUb * b + kChromaOffset) >> 18);
        v[i] = static_cast<uint8_t>((kVr * r + kVg * g + kVb * b + kChromaOffset) >> 18);
    }
}

}  // namespace

void bgraToYuv420(const uint8_t* source, qsizetype sourceStride, int width, int height,
                  const YuvPlanes& target, ThreadPool& pool) {
    if (width <= 0 || height <= 0 || width % 2 || height % 2 || !source || !target.y || !target.u ||
        !target.v)
        return;
    pool.parallelFor(height / 2, 8, [&](int begin, int end) {
        for (int c = begin; c < end; ++c) {
            const uint8_t* top = source + 2 * c * sourceStride;
            const uint8_t* bottom = top + sourceStride;
            lumaRow(top, width, target.y + static_cast<qsizetype>(2 * c) * target.yStride);
            lumaRow(bottom, width, target.y + static_cast<qsizetype>(2 * c + 1) * target.yStride);
            chromaRow(top, bottom, width / 2, target.u + static_cast<qsizetype>(c) * target.uStride,
                      target.v + static_cast<qsizetype>(c) * target.vStride);
        }
    });
}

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

void yuvSpanToBgra(const YuvFrameView& frame, int row, int begin, int end, uint32_t* target) {
    const uint8_t* luma = frame.y + static_cast<qsizetype>(row) * frame.yStride;
    const uint8_t* u = frame.u + static_cast<qsizetype>(row / 2) * frame.uStride;
    if (frame.layout == ChromaLayout::nv12) {
        convertSpan<2>(luma, u, u + 1, begin, end, target);
    } else {
        convertSpan<1>(luma, u, frame.v + static_cast<qsizetype>(row / 2) * frame.vStride, begin,
                       end, target);
    }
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
