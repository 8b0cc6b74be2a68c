#include "image/steady_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vm::image {

void holdSteadyPixels(unsigned char* pixels, std::ptrdiff_t bytesPerLine,
                      const unsigned char* reference, std::ptrdiff_t referenceBytesPerLine,
                      int width, int height, int tolerance) {
    if (width < 1 || height < 1 || tolerance < 0) {
        return;
    }
    const int t = std::min(tolerance, 255);
    const auto w = static_cast<size_t>(width);
    // The picture's own rows as they were before this step (held pixels change them): the
    // one above and this one, the latter with a pixel on either side that equals neither of
    // its neighbours, so that every pixel has four to be compared with. The row below is
    // still as it was. Beyond the top and bottom rows, rows that equal no pixel above or
    // below them stand in.
    std::vector<uint32_t> above(w);
    std::vector<uint32_t> current(w + 2);
    std::vector<uint32_t> outside(w);
    for (int y = 0; y < height; ++y) {
        unsigned char* p = pixels + y * bytesPerLine;
        const unsigned char* r = reference + y * referenceBytesPerLine;
        std::memcpy(current.data() + 1, p, w * 4);
        current[0] = ~current[1];
        current[w + 1] = ~current[w];
        if (y == 0 || y + 1 == height) {
            for (size_t x = 0; x < w; ++x) {
                outside[x] = ~current[x + 1];
            }
        }
        const uint32_t* up = y == 0 ? outside.data() : above.data();
        const auto* down =
            y + 1 == height ? outside.data() : reinterpret_cast<const uint32_t*>(p + bytesPerLine);
        const uint32_t* own = current.data() + 1;
        int x = 0;
#if defined(__SSE2__)
        const __m128i limit = _mm_set1_epi8(static_cast<char>(t));
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4) {
            auto* pp = reinterpret_cast<__m128i*>(p + x * 4);
            const auto* rp = reinterpret_cast<const __m128i*>(r + x * 4);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x));
            const __m128i b = _mm_loadu_si128(rp);
            const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
            // All ones in the lane of a pixel none of whose bytes is beyond the tolerance.
            const __m128i steady = _mm_cmpeq_epi32(_mm_subs_epu8(difference, limit), zero);
            // All ones in the lane of a pixel of a flat area: one that equals a neighbour.
            const __m128i flat = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi32(
                                 a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + x - 1))),
                             _mm_cmpeq_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                    own + x + 1)))),
                _mm_or_si128(
                    _mm_cmpeq_epi32(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + x))),
                    _mm_cmpeq_epi32(a,
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + x)))));
            const __m128i hold = _mm_andnot_si128(flat, steady);
            _mm_storeu_si128(pp, _mm_or_si128(_mm_and_si128(hold, b), _mm_andnot_si128(hold, a)));
        }
#endif
        for (; x < width; ++x) {
            const uint32_t value = own[x];
            if (own[x - 1] == value || own[x + 1] == value || up[x] == value || down[x] == value) {
                continue;
            }
            unsigned char* a = p + x * 4;
            const unsigned char* b = r + x * 4;
            bool steady = true;
            for (int k = 0; k < 4; ++k) {
                steady = steady && std::abs(a[k] - b[k]) <= t;
            }
            if (steady) {
                std::memcpy(a, b, 4);
            }
        }
        std::copy(own, own + w, above.begin());
    }
}

}  // namespace vm::image
