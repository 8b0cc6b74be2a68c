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
                      int width, int height, int tolerance, int flatTolerance) {
    if (width < 1 || height < 1 || tolerance < 0) {
        return;
    }
    const int t = std::min(tolerance, 255);
    const int f = std::clamp(flatTolerance, 0, t);
    const auto w = static_cast<size_t>(width);
    // The picture's own rows as they were before this step (held pixels change them): the
    // one above and this one, the latter with a copy of its end pixel on either side, so
    // that every pixel has four neighbours to be compared with and the picture's edge
    // counts as more of the same. The row below is still as it was. Beyond the top and
    // bottom rows, the row itself stands in.
    std::vector<uint32_t> above(w);
    std::vector<uint32_t> current(w + 2);
    for (int y = 0; y < height; ++y) {
        unsigned char* p = pixels + y * bytesPerLine;
        const unsigned char* r = reference + y * referenceBytesPerLine;
        std::memcpy(current.data() + 1, p, w * 4);
        current[0] = current[1];
        current[w + 1] = current[w];
        const uint32_t* own = current.data() + 1;
        const uint32_t* up = y == 0 ? own : above.data();
        const auto* down =
            y + 1 == height ? own : reinterpret_cast<const uint32_t*>(p + bytesPerLine);
        int x = 0;
#if defined(__SSE2__)
        const __m128i limit = _mm_set1_epi8(static_cast<char>(t));
        const __m128i flatLimit = _mm_set1_epi8(static_cast<char>(f));
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi32(-2);
        auto load = [](const uint32_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        for (; x + 4 <= width; x += 4) {
            auto* pp = reinterpret_cast<__m128i*>(p + x * 4);
            const __m128i a = load(own + x);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x * 4));
            const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
            // All ones in the lane of a pixel none of whose bytes is beyond the tolerance.
            const __m128i steady = _mm_cmpeq_epi32(_mm_subs_epu8(difference, limit), zero);
            const __m128i flatSteady = _mm_cmpeq_epi32(_mm_subs_epu8(difference, flatLimit), zero);
            // Minus the number of neighbours equal to the pixel; all ones in the lane of a
            // pixel inside a flat area (three or four).
            const __m128i equal =
                _mm_add_epi32(_mm_add_epi32(_mm_cmpeq_epi32(a, load(own + x - 1)),
                                            _mm_cmpeq_epi32(a, load(own + x + 1))),
                              _mm_add_epi32(_mm_cmpeq_epi32(a, load(up + x)),
                                            _mm_cmpeq_epi32(a, load(down + x))));
            const __m128i flat = _mm_cmplt_epi32(equal, two);
            const __m128i hold =
                _mm_or_si128(_mm_and_si128(flat, flatSteady), _mm_andnot_si128(flat, steady));
            _mm_storeu_si128(pp, _mm_or_si128(_mm_and_si128(hold, b), _mm_andnot_si128(hold, a)));
        }
#endif
        for (; x < width; ++x) {
            const uint32_t value = own[x];
            const int equal = (own[x - 1] == value) + (own[x + 1] == value) + (up[x] == value) +
                              (down[x] == value);
            const int most = equal >= 3 ? f : t;
            unsigned char* a = p + x * 4;
            const unsigned char* b = r + x * 4;
            bool steady = true;
            for (int k = 0; k < 4; ++k) {
                steady = steady && std::abs(a[k] - b[k]) <= most;
            }
            if (steady) {
                std::memcpy(a, b, 4);
            }
        }
        std::copy(own, own + w, above.begin());
    }
}

}  // namespace vm::image
