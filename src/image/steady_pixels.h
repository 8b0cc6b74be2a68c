#pragma once

#include <cstddef>

namespace vm::image {

// Holds still what only wavers: every 32-bit pixel of `pixels` whose four bytes are each
// within `tolerance` levels of the same pixel of `reference` takes the reference's value;
// the others keep their own. Inside a flat area of `pixels` (a pixel equal to at least
// three of its four neighbours, the picture's edge counting as equal), the bound is
// `flatTolerance` (at most `tolerance`) instead. The result is what the next picture is
// compared with.
//
// A decoded recording's compression noise leaves almost no pixel exactly as it was, so
// an animation that keeps what did not change (a GIF's transparent pixels) would keep
// nothing. After this step, a pixel that changed by noise alone is exactly what it was.
// Because the reference is what was last shown rather than the picture before, a slow
// fade cannot hide under the tolerance: once it has moved more than `tolerance` from what
// is shown, the pixel takes its new value, so no pixel ever stands more than `tolerance`
// per channel from its own picture, nor more than `flatTolerance` inside a flat area.
//
// A flat area is what a GIF's palette writes closely (exactly, where it holds the colour):
// one held at the full tolerance would keep what passed over it (the soft edge of a
// pointer's halo, the last faint step of a caption fading out) as a ghost further from the
// picture than the palette would leave it, for as long as the area stays. A shade that
// changes along one direction, a gradient's rows, and a movie's noise are not flat areas.
//
// Pure computation; any thread. Both pictures are `width` × `height`, rows `bytesPerLine`
// and `referenceBytesPerLine` bytes apart.
void holdSteadyPixels(unsigned char* pixels, std::ptrdiff_t bytesPerLine,
                      const unsigned char* reference, std::ptrdiff_t referenceBytesPerLine,
                      int width, int height, int tolerance, int flatTolerance);

}  // namespace vm::image
