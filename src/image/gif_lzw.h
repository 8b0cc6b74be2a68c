#pragma once

#include <array>
#include <span>
#include <vector>

namespace vm::image {

// Appends a GIF image's pixel data to `out`: the LZW minimum code size (the colour table's
// bit depth, at least 2), the codes packed least significant bit first into sub-blocks of
// up to 255 bytes, and the empty block that ends them. `indices` are the pixels, row by
// row, as indices into `colours` (at most 256); an index beyond the table's bit depth is
// cut to it, as a decoder would read it.
//
// With `loss` 0 the data decodes to exactly `indices`. Above 0, a pixel may be written as
// another colour of the table no further than `loss` from its own in any channel (red,
// green, blue), where that lets the code being built grow longer: noise and dithered shades
// compress to less. `limits` (empty, or one per pixel) lowers that bound pixel by pixel: a
// pixel may move no more than its limit, and one whose limit is 0 is written as given. The
// flat areas of a picture take 0, since a colour a few levels off would mark them (and in
// an animation that keeps what did not change, mark them for good: a trail of whatever
// passed over them); smooth shades take a little, since noise shows on them. Every pixel's
// error is measured against its own colour, and the brightness the pixels of one code gain
// or lose together stays within the limit of the pixel being added, so no error builds up
// along a row into a streak. The `transparent` index (-1 for none) is only ever written
// where it was given, and nothing else is written there.
//
// `written` (empty, or one per pixel; it may be `indices` itself) receives the index each
// pixel decodes to: what a viewer shows, which an animation that keeps what did not change
// compares the next picture with.
void appendGifPixels(std::vector<unsigned char>& out, std::span<const unsigned char> indices,
                     std::span<const std::array<unsigned char, 3>> colours, int transparent,
                     int loss, std::span<const unsigned char> limits = {},
                     std::span<unsigned char> written = {});

}  // namespace vm::image
