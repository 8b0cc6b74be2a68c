#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vm::image {

using PaletteColour = std::array<unsigned char, 3>;  // red, green, blue

// How far apart two colours look, as remapToPalette measures it: the squared differences of
// their brightness and of their two colour-difference signals (BT.601, in 1/256 levels),
// a difference of brightness weighing 2.5 times as much as one of colour. Zero only for
// the same colour.
long long colourDistance(const PaletteColour& a, const PaletteColour& b);

// Maps every pixel of an RGBA picture (bytes red, green, blue, alpha) to
// the index of a palette colour, row by row into `indices` (width × height bytes).
//
// Each pixel takes the palette colour nearest to it (by colourDistance, exact),
// after the error of the pixels already mapped is spread onto it: Floyd–Steinberg error
// diffusion, every other row right to left, scaled by `dithering` (0 none ... 1 full) and
// limited to ±32 per channel so that a hard edge does not smear. Only smooth shades are
// dithered: a pixel that differs by more than a level in some channel from the pixel to
// its right or below (an edge, text, texture, a decoded movie's noise) takes its nearest
// colour and neither takes nor spreads error; so does a smooth pixel whose nearest colour
// is within two levels of it in every channel (too small a step to band, and dithering
// across it would only add noise). A pixel whose colour is in the palette,
// amid pixels that are too, takes that colour exactly: flat areas and text stay clean.
// Pure computation; any thread. `palette` holds 1 to 256 colours.
//
// With a `transparentIndex` of 0 ... 255, a pixel whose alpha is 0 takes that index instead
// of a colour (in a GIF it keeps what the canvas already shows): it takes no error from
// the pixels mapped before it and spreads none, so the dithering of the pixels around it
// is that of a picture without it. Below 0, alpha is ignored.
void remapToPalette(const unsigned char* rgba, int width, int height, std::ptrdiff_t bytesPerLine,
                    const std::vector<PaletteColour>& palette, double dithering,
                    unsigned char* indices, int transparentIndex = -1);

}  // namespace vm::image
