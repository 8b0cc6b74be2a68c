#include "platform/image/yuv_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image/pixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vm::image {
namespace {

// BT.709 limited range in 13-bit fixed point: Y' 16 … 235 and Cb, Cr 16 … 240 to R'G'B'.
// Every coefficient and sample fits in 16 bits, so SIMD multiplies pairs of them at once; the
// result is within a step of the exact one (each coefficient is off by under 1 / 16384).
constexpr int kBits = 13;
constexpr int32_t kLuma = 9539;    // 1.164383 = 255 / 219
constexpr int32_t kRedV = 14686;   // 1.792741
constexpr int32_t kGreenU = 1747;  // 0.213249
constexpr int32_t kGreenV = 4366;  // 0.532909
constexpr int32_t kBlueU = 17305;  // 2.112402
constexpr int32_t kRound = 1 << (kBits - 1);

inline uint32_t clampByte(int32_t value) {
    return static_cast<uint32_t>(std::clamp(value >> kBits, 0, 255));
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

#if defined(__SSE2__)
// Eight pixels from eight luma samples and the four Cb and Cr samples they share, as
// 16-bit lanes (luma − 16 in `luma`; Cb − 128 and Cr − 128 in the lower four of `cb`, `cr`),
// computed exactly as pixel() does.
inline void convertEight(__m128i luma, __m128i cb, __m128i cr, uint32_t* out) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i lumaTerm = _mm_set1_epi32(kRound << 16 | kLuma);
    // Each pixel's (luma, 1) pair times (kLuma, kRound): its luma term, rounding included.
    const __m128i lumaLow = _mm_madd_epi16(_mm_unpacklo_epi16(luma, ones), lumaTerm);
    const __m128i lumaHigh = _mm_madd_epi16(_mm_unpackhi_epi16(luma, ones), lumaTerm);
    // Each chroma sample's (Cb, Cr) pair times the channel's two coefficients.
    const __m128i chroma = _mm_unpacklo_epi16(cb, cr);
    const __m128i red = _mm_madd_epi16(chroma, _mm_set1_epi32(kRedV << 16));
    const __m128i green = _mm_madd_epi16(
        chroma, _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(-kGreenV) << 16 |
                                                    static_cast<uint16_t>(-kGreenU))));
    const __m128i blue = _mm_madd_epi16(chroma, _mm_set1_epi32(kBlueU));
    // Both pixels of a pair take their chroma sample's terms.
    const auto channel = [&](__m128i terms) {
        const __m128i low =
            _mm_srai_epi32(_mm_add_epi32(lumaLow, _mm_unpacklo_epi32(terms, terms)), kBits);
        const __m128i high =
            _mm_srai_epi32(_mm_add_epi32(lumaHigh, _mm_unpackhi_epi32(terms, terms)), kBits);
        const __m128i words = _mm_packs_epi32(low, high);
        return _mm_packus_epi16(words, words);  // clamped to 0 … 255, in the lower 8 bytes
    };
    const __m128i blueGreen = _mm_unpacklo_epi8(channel(blue), channel(green));
    const __m128i redAlpha = _mm_unpacklo_epi8(channel(red), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(blueGreen, redAlpha));
}
#endif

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
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaOffset = _mm_set1_epi16(16);
    const __m128i chromaOffset = _mm_set1_epi16(128);
    for (; x + 8 <= end; x += 8, out += 8) {
        const __m128i l = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero),
            lumaOffset);
        __m128i cb, cr;
        if constexpr (step == 2) {
            // Four interleaved Cb, Cr pairs: Cb in the even bytes, Cr in the odd ones.
            const __m128i pairs =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x)), zero);
            cb = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
            cr = _mm_srai_epi32(pairs, 16);
            cb = _mm_packs_epi32(cb, cb);
            cr = _mm_packs_epi32(cr, cr);
        } else {
            int32_t four;
            std::memcpy(&four, u + x / 2, 4);
            cb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
            std::memcpy(&four, v + x / 2, 4);
            cr = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
        }
        convertEight(l, _mm_sub_epi16(cb, chromaOffset), _mm_sub_epi16(cr, chromaOffset), out);
    }
#endif
    for (; x < end; ++x) {
        *out++ = at(x);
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
    pool.parallelFor(frame.height, 8, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            yuvSpanToBgra(frame, y, 0, frame.width,
                          reinterpret_cast<uint32_t*>(target + y * targetStride));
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
