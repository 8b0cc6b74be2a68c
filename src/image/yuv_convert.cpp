#include "image/yuv_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/pixels.h"
#include "image/processor.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

#if defined(__GNUC__) && defined(__x86_64__)
#define VM_YUV_AVX2 1

// One channel's bytes of sixteen pixels, eight in the low 8 bytes of each half, from their
// luma terms and their chroma samples' terms (both pixels of a pair take their sample's).
__attribute__((target("avx2"), always_inline)) inline __m256i channel256(__m256i lumaLow,
                                                                         __m256i lumaHigh,
                                                                         __m256i terms) {
    const __m256i low =
        _mm256_srai_epi32(_mm256_add_epi32(lumaLow, _mm256_unpacklo_epi32(terms, terms)), kBits);
    const __m256i high =
        _mm256_srai_epi32(_mm256_add_epi32(lumaHigh, _mm256_unpackhi_epi32(terms, terms)), kBits);
    const __m256i words = _mm256_packs_epi32(low, high);
    return _mm256_packus_epi16(words, words);  // clamped to 0 … 255
}

// Pixels from x on of one luma row, sixteen at a time while sixteen remain before `end`, as
// convertEight computes them: each 128-bit half of the registers holds eight pixels and the
// four Cb, Cr samples they share. Returns the first pixel not converted; `x` is even.
template <int step>
__attribute__((target("avx2"))) int convertSixteens(const uint8_t* luma, const uint8_t* u,
                                                    const uint8_t* v, int x, int end,
                                                    uint32_t*& out) {
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i lumaOffset = _mm256_set1_epi16(16);
    const __m256i chromaOffset = _mm256_set1_epi16(128);
    const __m256i lumaTerm = _mm256_set1_epi32(kRound << 16 | kLuma);
    const __m256i toRed = _mm256_set1_epi32(kRedV << 16);
    const __m256i toGreen = _mm256_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(-kGreenV) << 16 | static_cast<uint16_t>(-kGreenU)));
    const __m256i toBlue = _mm256_set1_epi32(kBlueU);
    const __m256i opaque = _mm256_set1_epi8(-1);
    for (; x + 16 <= end; x += 16, out += 16) {
        const __m256i l = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x))),
            lumaOffset);
        __m256i cb, cr;
        if constexpr (step == 2) {
            // Eight interleaved Cb, Cr pairs, four to a half: Cb in the even words.
            const __m256i pairs =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x)));
            cb = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
            cr = _mm256_srai_epi32(pairs, 16);
        } else {
            cb = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)));
            cr = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        }
        cb = _mm256_sub_epi16(_mm256_packs_epi32(cb, cb), chromaOffset);
        cr = _mm256_sub_epi16(_mm256_packs_epi32(cr, cr), chromaOffset);
        const __m256i lumaLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(l, ones), lumaTerm);
        const __m256i lumaHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(l, ones), lumaTerm);
        const __m256i chroma = _mm256_unpacklo_epi16(cb, cr);
        const __m256i blueGreen =
            _mm256_unpacklo_epi8(channel256(lumaLow, lumaHigh, _mm256_madd_epi16(chroma, toBlue)),
                                 channel256(lumaLow, lumaHigh, _mm256_madd_epi16(chroma, toGreen)));
        const __m256i redAlpha = _mm256_unpacklo_epi8(
            channel256(lumaLow, lumaHigh, _mm256_madd_epi16(chroma, toRed)), opaque);
        // Pixels 0 … 3 and 8 … 11 in the low words, 4 … 7 and 12 … 15 in the high ones.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    return x;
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
#if defined(VM_YUV_AVX2)
    if (processorHasAvx2())
        x = convertSixteens<step>(luma, u, v, x, end, out);
#endif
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

// R'G'B' to BT.709 limited range Y'CbCr in 15-bit fixed point: 219 / 255 and 224 / 255 of
// the matrix, so luma lands in 16 … 235 and chroma in 16 … 240. Each chroma row sums to 0.
// Every coefficient fits in 16 bits, so SIMD multiplies pairs of them at once.
constexpr int32_t kYr = 5983, kYg = 20127, kYb = 2032;
constexpr int32_t kUr = -3298, kUg = -11094, kUb = 14392;
constexpr int32_t kVr = 14392, kVg = -13073, kVb = -1319;
constexpr int32_t kLumaOffset = (16 << 15) + (1 << 14);
// Chroma is computed from the sum of four pixels: two more bits to shift out.
constexpr int32_t kChromaOffset = (128 << 17) + (1 << 16);

#if defined(__SSE2__)
// [a0 + a1, a2 + a3, b0 + b1, b2 + b3] of two vectors of four 32-bit lanes.
inline __m128i pairSums(__m128i a, __m128i b) {
    const __m128i x = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i y = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_add_epi32(_mm_unpacklo_epi64(x, y), _mm_unpackhi_epi64(x, y));
}

// B, G, R, A words of two pixels (or two block sums) times `coefficients` (B, G, R, 0 twice),
// summed per pixel, for two such vectors: four 32-bit results.
inline __m128i weighed(__m128i first, __m128i second, __m128i coefficients) {
    return pairSums(_mm_madd_epi16(first, coefficients), _mm_madd_epi16(second, coefficients));
}

inline __m128i coefficients(int32_t b, int32_t g, int32_t r) {
    return _mm_setr_epi16(static_cast<int16_t>(b), static_cast<int16_t>(g), static_cast<int16_t>(r),
                          0, static_cast<int16_t>(b), static_cast<int16_t>(g),
                          static_cast<int16_t>(r), 0);
}

// Eight luma samples of eight pixels (two vectors of four) as bytes in the lower half.
inline __m128i lumaEight(__m128i four, __m128i next, __m128i toLuma) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi32(kLumaOffset);
    const __m128i first = _mm_srai_epi32(
        _mm_add_epi32(weighed(_mm_unpacklo_epi8(four, zero), _mm_unpackhi_epi8(four, zero), toLuma),
                      offset),
        15);
    const __m128i second = _mm_srai_epi32(
        _mm_add_epi32(weighed(_mm_unpacklo_epi8(next, zero), _mm_unpackhi_epi8(next, zero), toLuma),
                      offset),
        15);
    const __m128i words = _mm_packs_epi32(first, second);
    return _mm_packus_epi16(words, words);
}

// Four chroma samples (bytes, in the lowest 32 bits) from the 2 × 2 block sums of eight
// columns, given as B, G, R, A words of two blocks each.
inline int32_t chromaFour(__m128i blocks01, __m128i blocks23, __m128i toChroma) {
    const __m128i values = _mm_srai_epi32(
        _mm_add_epi32(weighed(blocks01, blocks23, toChroma), _mm_set1_epi32(kChromaOffset)), 17);
    const __m128i words = _mm_packs_epi32(values, values);
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

// The 2 × 2 block sums of four columns of two rows, as B, G, R, A words of two blocks.
inline __m128i blockSums(__m128i top, __m128i bottom) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i left =
        _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i right =
        _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    return _mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
}
#endif

inline uint8_t lumaOf(const uint8_t* bgra) {
    const int32_t b = bgra[0], g = bgra[1], r = bgra[2];
    return static_cast<uint8_t>((kYr * r + kYg * g + kYb * b + kLumaOffset) >> 15);
}

// Two rows of pixels to their two luma rows and one row of each chroma plane; `width` even.
void convertRowPair(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* lumaTop,
                    uint8_t* lumaBottom, uint8_t* u, uint8_t* v) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i toLuma = coefficients(kYb, kYg, kYr);
    const __m128i toU = coefficients(kUb, kUg, kUr);
    const __m128i toV = coefficients(kVb, kVg, kVr);
    for (; x + 8 <= width; x += 8) {
        const auto load = [&](const uint8_t* row, int at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * at));
        };
        const __m128i top0 = load(top, x), top1 = load(top, x + 4);
        const __m128i bottom0 = load(bottom, x), bottom1 = load(bottom, x + 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaTop + x), lumaEight(top0, top1, toLuma));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lumaBottom + x),
                         lumaEight(bottom0, bottom1, toLuma));
        const __m128i blocks01 = blockSums(top0, bottom0);
        const __m128i blocks23 = blockSums(top1, bottom1);
        const int32_t us = chromaFour(blocks01, blocks23, toU);
        const int32_t vs = chromaFour(blocks01, blocks23, toV);
        std::memcpy(u + x / 2, &us, 4);
        std::memcpy(v + x / 2, &vs, 4);
    }
#endif
    for (; x < width; x += 2) {
        const uint8_t* t = top + 4 * x;
        const uint8_t* d = bottom + 4 * x;
        lumaTop[x] = lumaOf(t);
        lumaTop[x + 1] = lumaOf(t + 4);
        lumaBottom[x] = lumaOf(d);
        lumaBottom[x + 1] = lumaOf(d + 4);
        const int32_t b = t[0] + t[4] + d[0] + d[4];
        const int32_t g = t[1] + t[5] + d[1] + d[5];
        const int32_t r = t[2] + t[6] + d[2] + d[6];
        u[x / 2] = static_cast<uint8_t>((kUr * r + kUg * g + kUb * b + kChromaOffset) >> 17);
        v[x / 2] = static_cast<uint8_t>((kVr * r + kVg * g + kVb * b + kChromaOffset) >> 17);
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
            convertRowPair(top, top + sourceStride, width,
                           target.y + static_cast<qsizetype>(2 * c) * target.yStride,
                           target.y + static_cast<qsizetype>(2 * c + 1) * target.yStride,
                           target.u + static_cast<qsizetype>(c) * target.uStride,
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
