#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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

// One target column or row: the two source samples to mix, the weight of the second
// (0 … 256) and the share of the target pixel inside the destination (0 … 256).
struct Tap {
    int first = 0;
    int second = 0;
    uint32_t weight = 0;
    uint32_t coverage = 0;
};

// Taps for target pixels [begin, end) of an axis that maps `to` onto `from`, over a source
// of `size` pixels.
std::vector<Tap> tapsFor(int begin, int end, double toStart, double toEnd, double fromStart,
                         double fromEnd, int size) {
    std::vector<Tap> taps;
    const double scale = (fromEnd - fromStart) / (toEnd - toStart);
    for (int i = begin; i < end; ++i) {
        const double inside = std::min<double>(i + 1, toEnd) - std::max<double>(i, toStart);
        // Source pixel centres sit at k + 0.5, so the sample between k and k + 1 is at s − 0.5.
        const double s = fromStart + (i + 0.5 - toStart) * scale - 0.5;
        const double floorS = std::floor(s);
        const int k = static_cast<int>(floorS);
        Tap tap;
        tap.first = std::clamp(k, 0, size - 1);
        tap.second = std::clamp(k + 1, 0, size - 1);
        tap.weight = static_cast<uint32_t>(std::lround((s - floorS) * 256.0));
        tap.coverage = static_cast<uint32_t>(std::lround(std::clamp(inside, 0.0, 1.0) * 256.0));
        taps.push_back(tap);
    }
    return taps;
}

inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb = ((a & 0x00ff00ff) * (256 - w) + (b & 0x00ff00ff) * w + 0x00800080) >> 8;
    const uint32_t ag =
        (((a >> 8) & 0x00ff00ff) * (256 - w) + ((b >> 8) & 0x00ff00ff) * w + 0x00800080) >> 8;
    return (rb & 0x00ff00ff) | ((ag & 0x00ff00ff) << 8);
}

// The fast path of a wholly covered row, in two steps: the two source rows mixed once per
// source column into a line of 16-bit channels, then that line mixed along the row per
// target pixel. Each step rounds as mix() does, so the result is the same bit for bit with
// or without SIMD, and with AVX2 or SSE2 alone. A channel times its weight and the other
// channel times the rest sum to at most 255 × 256 + 128, so both steps work in 16-bit lanes.

#if defined(__GNUC__) && defined(__x86_64__)
#define VM_RESAMPLE_AVX2 1
#endif

// The column taps of a row's fast path, laid out for its inner loop: per target pixel the
// offset of its first sample in the line (in 16-bit channels, from the line's first column)
// and the eight weights of its two samples' channels. The second sample is always the
// first's right neighbour in the line; where the tap repeats an edge pixel its weight is 0,
// which gives the same result as mixing the pixel with itself.
struct ColumnPlan {
    std::vector<int32_t> offsets;
    std::vector<uint16_t> weights;  // (256 − w) four times, then w four times, per pixel
};

ColumnPlan planColumns(const std::vector<Tap>& columns) {
    ColumnPlan plan;
    plan.offsets.reserve(columns.size());
    plan.weights.reserve(8 * columns.size());
    for (const Tap& tap : columns) {
        plan.offsets.push_back(4 * tap.first);
        const uint32_t w = tap.second == tap.first ? 0 : tap.weight;
        plan.weights.insert(plan.weights.end(), 4, static_cast<uint16_t>(256 - w));
        plan.weights.insert(plan.weights.end(), 4, static_cast<uint16_t>(w));
    }
    return plan;
}

// Columns [0, count) of `upper` and `lower` mixed with the lower's weight `w`, four channels
// (B, G, R, A) a column at `line`.
void mixRowsScalar(const uint32_t* upper, const uint32_t* lower, int k, int count, uint32_t w,
                   uint16_t* line) {
    for (; k < count; ++k)
        for (int c = 0; c < 4; ++c) {
            const uint32_t a = (upper[k] >> (8 * c)) & 0xff, b = (lower[k] >> (8 * c)) & 0xff;
            line[4 * k + c] = static_cast<uint16_t>((a * (256 - w) + b * w + 128) >> 8);
        }
}

#if defined(VM_RESAMPLE_AVX2)
__attribute__((target("avx2"))) void mixRowsAvx2(const uint32_t* upper, const uint32_t* lower,
                                                 int count, uint32_t w, uint16_t* line) {
    const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(256 - w));
    const __m256i take = _mm256_set1_epi16(static_cast<int16_t>(w));
    const __m256i half = _mm256_set1_epi16(128);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + k)));
        const __m256i b =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + k)));
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(a, keep), _mm256_mullo_epi16(b, take)), half);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 4 * k), _mm256_srli_epi16(sum, 8));
    }
    mixRowsScalar(upper, lower, k, count, w, line);
}
#endif

void mixRows(const uint32_t* upper, const uint32_t* lower, int count, uint32_t w, uint16_t* line) {
#if defined(VM_RESAMPLE_AVX2)
    if (processorHasAvx2())
        return mixRowsAvx2(upper, lower, count, w, line);
#endif
    int k = 0;
#if defined(__SSE2__)
    // Each channel pair (upper, lower) times (256 − w, w) in one multiply-add.
    const __m128i weights = _mm_set1_epi32(static_cast<int>(w << 16 | (256 - w)));
    const __m128i half = _mm_set1_epi32(128);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 2 <= count; k += 2) {
        const __m128i pairs =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + k)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + k)));
        const __m128i first = _mm_srli_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), weights), half), 8);
        const __m128i second = _mm_srli_epi32(
            _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), weights), half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 4 * k), _mm_packs_epi32(first, second));
    }
#endif
    mixRowsScalar(upper, lower, k, count, w, line);
}

// Target pixels [c, count) from a line of mixRows, through the planned column taps
// (offsets already relative to the line).
void mixColumnsScalar(const uint16_t* line, const int32_t* offsets, const uint16_t* weights, int c,
                      int count, uint32_t* out) {
    for (; c < count; ++c) {
        const uint16_t* a = line + offsets[c];
        const uint16_t* w = weights + 8 * c;
        uint32_t pixel = 0;
        for (int k = 0; k < 4; ++k)
            pixel |= ((uint32_t{a[k]} * w[k] + uint32_t{a[4 + k]} * w[4 + k] + 128) >> 8)
                     << (8 * k);
        out[c] = pixel;
    }
}

#if defined(VM_RESAMPLE_AVX2)
// The products of pixels c (low lane) and d (high lane): channels times their weights.
__attribute__((target("avx2"), always_inline)) inline __m256i productsOfTwo(const uint16_t* line,
                                                                            const int32_t* offsets,
                                                                            const uint16_t* weights,
                                                                            int c, int d) {
    const __m256i samples = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + offsets[c]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + offsets[d])), 1);
    const __m256i w = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * c))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * d)), 1);
    return _mm256_mullo_epi16(samples, w);
}

__attribute__((target("avx2"))) void mixColumnsAvx2(const uint16_t* line, const int32_t* offsets,
                                                    const uint16_t* weights, int count,
                                                    uint32_t* out) {
    const __m256i half = _mm256_set1_epi16(128);
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        // Pixels c, c + 2 and c + 1, c + 3: the halves of each pixel's products paired up,
        // so that one sum holds pixels c, c + 1 in the low lane and c + 2, c + 3 in the high.
        const __m256i even = productsOfTwo(line, offsets, weights, c, c + 2);
        const __m256i odd = productsOfTwo(line, offsets, weights, c + 1, c + 3);
        const __m256i sum =
            _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(even, odd),
                                                                _mm256_unpackhi_epi64(even, odd)),
                                               half),
                              8);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm256_castsi256_si128(bytes));
    }
    mixColumnsScalar(line, offsets, weights, c, count, out);
}
#endif

void mixColumns(const uint16_t* line, const int32_t* offsets, const uint16_t* weights, int count,
                uint32_t* out) {
#if defined(VM_RESAMPLE_AVX2)
    if (processorHasAvx2())
        return mixColumnsAvx2(line, offsets, weights, count, out);
#endif
    int c = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi16(128);
    const auto one = [&](int at) {
        return _mm_mullo_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + offsets[at])),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * at)));
    };
    for (; c + 2 <= count; c += 2) {
        const __m128i first = one(c);
        const __m128i second = one(c + 1);
        const __m128i sum = _mm_srli_epi16(
            _mm_add_epi16(
                _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second)),
                half),
            8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(sum, sum));
    }
#endif
    mixColumnsScalar(line, offsets, weights, c, count, out);
}

// Source rows straight from a colour image.
class ImageRows {
  public:
    explicit ImageRows(const QImage& image) : image_(image) {}
    const uint32_t* row(int r, int) {
        return reinterpret_cast<const uint32_t*>(image_.constScanLine(r));
    }

  private:
    const QImage& image_;
};

// Source rows of a 4:2:0 frame, columns [low, high) converted to colour when a row is first
// asked for. The last two rows are kept: neighbouring target rows mostly read the same two
// source rows.
class FrameRows {
  public:
    FrameRows(const YuvFrameView& frame, int low, int high)
        : frame_(frame), low_(low), high_(high) {
        for (std::vector<uint32_t>& pixels : pixels_)
            pixels.resize(static_cast<size_t>(high - low));
    }
    // Row r, indexed by source column; the row `keep` (needed beside it) stays converted.
    const uint32_t* row(int r, int keep) {
        int slot = rows_[0] == r ? 0 : rows_[1] == r ? 1 : -1;
        if (slot < 0) {
            slot = rows_[0] == keep ? 1 : 0;
            yuvSpanToBgra(frame_, r, low_, high_, pixels_[slot].data());
            rows_[slot] = r;
        }
        return pixels_[slot].data() - low_;
    }

  private:
    const YuvFrameView& frame_;
    int low_ = 0;
    int high_ = 0;
    int rows_[2] = {-1, -1};
    std::vector<uint32_t> pixels_[2];
};

bool readable(const SourcePixels& source) {
    if (source.isNull())
        return false;
    if (source.image())
        return channelsOf(*source.image()) == 4;
    const YuvFrameView& f = source.frame();
    return f.y && f.u && (f.layout == ChromaLayout::nv12 || f.v);
}

}  // namespace

void resampleInto(QImage& target, const QRectF& to, const SourcePixels& source, const QRectF& from,
                  const QImage* mask, ThreadPool& pool) {
    if (!readable(source) || channelsOf(target) != 4 || to.isEmpty() || from.isEmpty())
        return;
    if (mask && (mask->size() != target.size() || channelsOf(*mask) != 1))
        return;
    const int x0 = std::max(0, static_cast<int>(std::floor(to.left())));
    const int x1 = std::min(target.width(), static_cast<int>(std::ceil(to.right())));
    const int y0 = std::max(0, static_cast<int>(std::floor(to.top())));
    const int y1 = std::min(target.height(), static_cast<int>(std::ceil(to.bottom())));
    if (x0 >= x1 || y0 >= y1)
        return;
    const std::vector<Tap> columns =
        tapsFor(x0, x1, to.left(), to.right(), from.left(), from.right(), source.width());
    const std::vector<Tap> rows =
        tapsFor(y0, y1, to.top(), to.bottom(), from.top(), from.bottom(), source.height());
    // Columns whose pixels lie wholly inside `to`: in a wholly covered row, where the mask
    // is full too, the sample replaces the target pixel outright.
    int fullBegin = 0;
    while (fullBegin < x1 - x0 && columns[fullBegin].coverage < 256)
        ++fullBegin;
    int fullEnd = x1 - x0;
    while (fullEnd > fullBegin && columns[fullEnd - 1].coverage < 256)
        --fullEnd;
    const ColumnPlan plan = planColumns(columns);
    uchar* base = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Every source column any target pixel reads, for a frame converted as it is read.
    const int low = columns.front().first;
    const int high = columns.back().second + 1;
    pool.parallelFor(y1 - y0, 8, [&](int begin, int end) {
        std::optional<ImageRows> imageRows;
        std::optional<FrameRows> frameRows;
        if (source.image())
            imageRows.emplace(*source.image());
        else
            frameRows.emplace(source.frame(), low, high);
        const auto sourceRow = [&](int r, int keep) {
            return imageRows ? imageRows->row(r, keep) : frameRows->row(r, keep);
        };
        std::vector<uint16_t> line;  // one source row span, mixed vertically
        for (int r = begin; r < end; ++r) {
            const Tap& row = rows[r];
            const uint32_t* upper = sourceRow(row.first, row.second);
            const uint32_t* lower = sourceRow(row.second, row.first);
            auto* out = reinterpret_cast<uint32_t*>(base + (y0 + r) * stride) + x0;
            const uchar* coverage = mask ? mask->constScanLine(y0 + r) + x0 : nullptr;
            const auto blend = [&](int from, int to) {
                for (int c = from; c < to; ++c) {
                    const Tap& column = columns[c];
                    uint32_t share = (row.coverage * column.coverage) >> 8;
                    if (coverage)
                        share = (share * (coverage[c] + (coverage[c] >> 7))) >> 8;
                    if (share == 0)
                        continue;
                    const uint32_t top =
                        mix(upper[column.first], upper[column.second], column.weight);
                    const uint32_t bottom =
                        mix(lower[column.first], lower[column.second], column.weight);
                    const uint32_t sample = mix(top, bottom, row.weight);
                    out[c] = share >= 256 ? sample : mix(out[c], sample, share);
                }
            };
            int from = row.coverage >= 256 ? fullBegin : 0;
            int to = row.coverage >= 256 ? fullEnd : 0;
            if (coverage) {
                while (from < to && coverage[from] != 255)
                    ++from;
                while (to > from && coverage[to - 1] != 255)
                    --to;
                // Every byte at once, with no early exit, so that the check vectorizes.
                uchar all = 255;
                for (int c = from; c < to; ++c)
                    all &= coverage[c];
                if (all != 255)
                    to = from;
            }
            blend(0, from);
            if (from < to) {
                // Mixing the two source rows once per source column, then along the row,
                // takes fewer steps than mixing four samples per target pixel; the results
                // differ by rounding alone.
                // The line starts at source column 0 (only [first, last) is written) and
                // holds one column beyond `last`, read with weight 0 at a repeated edge.
                const int first = columns[from].first;
                const int last = columns[to - 1].second + 1;
                line.resize(4 * static_cast<size_t>(last + 1));
                mixRows(upper + first, lower + first, last - first, row.weight,
                        line.data() + 4 * first);
                mixColumns(line.data(), plan.offsets.data() + from, plan.weights.data() + 8 * from,
                           to - from, out + from);
            }
            blend(to, x1 - x0);
        }
    });
}

}  // namespace vm::image
