#pragma once

#include <cstddef>

namespace vm::image {

// Holds still what only wavers: every 32-bit pixel of `pixels` whose four bytes are each
// within `tolerance` levels of the same pixel of `reference` takes the reference's value,
// unless it lies in a flat area of `pixels` (it equals one of its four neighbours there);
// the others keep their own. The result is what the next picture is compared with.
//
// A flat area is drawn, not decoded noise (an overlay's fill, the plain ground a halo or a
// caption leaves behind), and a GIF's palette writes it exactly: holding anything else
// there keeps what has gone, the soft edge of a passing halo or the faint letters of a
// caption, further from the picture than its palette would leave it, for as long as the
// area stays.
//
// A decoded recording's compression noise leaves almost no pixel exactly as it was, so
// an animation that keeps what did not change (a GIF's transparent pixels) would keep
// nothing. After this step, a pixel that changed by noise alone is exactly what it was.
// Because the reference is what was last shown rather than the picture before, a slow
// fade cannot hide under the tolerance: once it has moved more than `tolerance` from what
// is shown, the pixel takes its new value, so no pixel ever stands more than `tolerance`
// per channel from its own picture, and none of a flat area stands off at all. Pure computation;
// any thread. Both pictures are `width` × `height`, rows `bytesPerLine` and `referenceBytesPerLine`
// bytes apart.
void holdSteadyPixels(unsigned char* pixels, std::ptrdiff_t bytesPerLine,
                      const unsigned char* reference, std::ptrdiff_t referenceBytesPerLine,
                      int width, int height, int tolerance);

}  // namespace vm::image
