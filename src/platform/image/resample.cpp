#include "platform/image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/image/pixels.h"

#if defined(__SSE2__)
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

#if defined(__SSE2__)
// mix() on four pixels at once, one 16-bit lane per channel: each channel's
// a·(256 − w) + b·w + 128 is at most 65,408, so the lanes never carry and the result is
// mix()'s to the bit. `wa` and `wb` hold 256 − w and w for the pixel each lane belongs to.
inline __m128i mixHalf(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)),
                                      _mm_set1_epi16(128));
    return _mm_srli_epi16(sum, 8);
}

inline __m128i mixFour(__m128i a, __m128i b, __m128i waLow, __m128i wbLow, __m128i waHigh,
                       __m128i wbHigh) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        mixHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), waLow, wbLow);
    const __m128i high =
        mixHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), waHigh, wbHigh);
    return _mm_packus_epi16(low, high);
}

// The weights of two pixels, each in the four lanes of its channels.
inline __m128i laneWeights(uint32_t first, uint32_t second) {
    const auto f = static_cast<short>(first);
    const auto s = static_cast<short>(second);
    return _mm_set_epi16(s, s, s, s, f, f, f, f);
}
#endif

// out[k] = mix(a[k], b[k], w) for k < n.
void mixRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, uint32_t w) {
    int k = 0;
#if defined(__SSE2__)
    const __m128i wb = _mm_set1_epi16(static_cast<short>(w));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - w));
    for (; k + 4 <= n; k += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), mixFour(va, vb, wa, wb, wa, wb));
    }
#endif
    for (; k < n; ++k)
        out[k] = mix(a[k], b[k], w);
}

// out[c] = mix of the two samples of `line` that column c's tap names, for c in [from, to).
void mixColumns(const uint32_t* line, const Tap* columns, uint32_t* out, int from, int to) {
    int c = from;
#if defined(__SSE2__)
    const __m128i full = _mm_set1_epi16(256);
    for (; c + 4 <= to; c += 4) {
        const Tap* t = columns + c;
        const __m128i first =
            _mm_set_epi32(static_cast<int>(line[t[3].first]), static_cast<int>(line[t[2].first]),
                          static_cast<int>(line[t[1].first]), static_cast<int>(line[t[0].first]));
        const __m128i second =
            _mm_set_epi32(static_cast<int>(line[t[3].second]), static_cast<int>(line[t[2].second]),
                          static_cast<int>(line[t[1].second]), static_cast<int>(line[t[0].second]));
        const __m128i wbLow = laneWeights(t[0].weight, t[1].weight);
        const __m128i wbHigh = laneWeights(t[2].weight, t[3].weight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                         mixFour(first, second, _mm_sub_epi16(full, wbLow), wbLow,
                                 _mm_sub_epi16(full, wbHigh), wbHigh));
    }
#endif
    for (; c < to; ++c)
        out[c] = mix(line[columns[c].first], line[columns[c].second], columns[c].weight);
}

}  // namespace

void resampleInto(QImage& target, const QRectF& to, const QImage& source, const QRectF& from,
                  const QImage* mask, ThreadPool& pool) {
    if (source.isNull() || channelsOf(source) != 4 || channelsOf(target) != 4 || to.isEmpty() ||
        from.isEmpty())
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
    uchar* base = target.bits();
    const qsizetype stride = target.bytesPerLine();
    pool.parallelFor(y1 - y0, 8, [&](int begin, int end) {
        std::vector<uint32_t> blended;  // one source row span, mixed vertically
        for (int r = begin; r < end; ++r) {
            const Tap& row = rows[r];
            const auto* upper = reinterpret_cast<const uint32_t*>(source.constScanLine(row.first));
            const auto* lower = reinterpret_cast<const uint32_t*>(source.constScanLine(row.second));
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
                if (!std::all_of(coverage + from, coverage + to, [](uchar v) { return v == 255; }))
                    to = from;
            }
            blend(0, from);
            if (from < to) {
                // Mixing the two source rows once per source column, then along the row,
                // takes fewer steps than mixing four samples per target pixel; the results
                // differ by rounding alone.
                const int low = columns[from].first;
                const int high = columns[to - 1].second + 1;
                blended.resize(static_cast<size_t>(high - low));
                mixRows(upper + low, lower + low, blended.data(), high - low, row.weight);
                mixColumns(blended.data() - low, columns.data(), out, from, to);
            }
            blend(to, x1 - x0);
        }
    });
}

}  // namespace vm::image
