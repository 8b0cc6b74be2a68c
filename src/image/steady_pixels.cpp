#include "image/steady_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    for (int y = 0; y < height; ++y) {
        unsigned char* p = pixels + y * bytesPerLine;
        const unsigned char* r = reference + y * referenceBytesPerLine;
        int x = 0;
#if defined(__SSE2__)
        const __m128i limit = _mm_set1_epi8(static_cast<char>(t));
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4) {
            auto* pp = reinterpret_cast<__m128i*>(p + x * 4);
            const auto* rp = reinterpret_cast<const __m128i*>(r + x * 4);
            const __m128i a = _mm_loadu_si128(pp);
            const __m128i b = _mm_loadu_si128(rp);
            const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
            // All ones in the lane of a pixel none of whose bytes is beyond the tolerance.
            const __m128i steady = _mm_cmpeq_epi32(_mm_subs_epu8(difference, limit), zero);
            _mm_storeu_si128(pp,
                             _mm_or_si128(_mm_and_si128(steady, b), _mm_andnot_si128(steady, a)));
        }
#endif
        for (; x < width; ++x) {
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
    }
}

}  // namespace vm::image
