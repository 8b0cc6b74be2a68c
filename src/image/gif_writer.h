#pragma once

#include <QImage>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/error.h"

namespace vm::image {

// Errors of the GIF writer carry this domain with giflib's or libimagequant's own code.
inline constexpr const char* kGifErrorDomain = "GIF";

// One image of an animation, ready to be written: the rectangle of the canvas it covers,
// its own colour table (up to 256 colours) and one table index per pixel, row by row. A
// pixel of the transparent index keeps what the canvas shows under it.
struct GifImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::array<unsigned char, 3>> colours;  // red, green, blue
    // width × height; once encode() made the image, the indices the file holds (which the
    // compression may have moved from the remap's), so they are what a viewer shows.
    std::vector<unsigned char> indices;
    int transparent = -1;  // the index of `colours` that is transparent; -1 for none
    // The image as it stands in the file (descriptor, colour table, compressed pixels), when
    // encode() made it; empty for add() to compress `indices` itself.
    std::vector<unsigned char> compressed;
};

// Writes an animated GIF that loops forever, one image at a time. Every image gets a
// palette of its own (up to 256 colours chosen by libimagequant for that picture; pixels
// mapped to it by remapToPalette with half-strength error-diffusion dithering of smooth
// shades), so a screen recording keeps its flat colours and sharp text while gradients
// dither instead of banding. The pixels are LZW-compressed by appendGifPixels, which may
// write a pixel as a palette colour a few levels off where that makes the codes longer, so
// dithered shades and noise take less room: no further off than the picture changes around
// the pixel, and never a pixel of a flat area (one of the colour of a neighbour) whose
// colour the palette holds exactly. An image may cover only the part of the canvas that
// changed since the one before, with the pixels in it that did not change transparent; the
// rest stays.
//
// Threads: encode() runs on any thread, so pictures can be reduced to their palettes side
// by side; one writer belongs to one thread at a time. Ownership: the writer owns the
// open file; finish() completes it, and destroying an unfinished writer closes the file
// as it is (the caller removes it). Errors: the first failure is returned and the writer
// accepts nothing after it.
class GifWriter {
  public:
    // The most (in any of red, green, blue, and in the brightness of one LZW code's pixels
    // together) the compression may move a pixel outside flat areas to another colour of its
    // palette so that its codes grow longer, where the picture changes as much around it. Measured
    // at 900 px, 15 fps, with the renderer's hold of steady pixels: 5 against 8 raises the SSIM
    // of a screen capture by 0.0010 (8.05 MB against 7.60) and of the testsrc2 pattern by
    // 0.00005 (4.89 MB against 4.49), which the pattern's GIF needs to be as close as the best
    // GIFs of its size; below 5 the file grows and the SSIM does not.
    static constexpr int kLoss = 5;

    // Creates (or replaces) the file and writes the header for a width × height canvas
    // with the loop count 0 (repeat forever). Fails for a side below 1 or above 65535 and
    // when the file cannot be created.
    static Result<GifWriter> create(const std::filesystem::path& path, int width, int height);

    GifWriter(GifWriter&&) noexcept;
    GifWriter& operator=(GifWriter&&) noexcept;
    ~GifWriter();

    // Reduces `image` (any QImage format; scaled to the width × height canvas when its size
    // differs) to an image of its own palette. With `previous`, the picture shown before it
    // (of the same size and format), only the smallest rectangle holding every pixel that
    // differs is kept: one transparent pixel when none does. Inside it, the pixels that are
    // the same as in `previous` take the transparent index and keep what the canvas shows,
    // so the palette (then up to 255 colours) is chosen for the changed pixels alone and
    // the unchanged ones compress to little. The pixels are
    // compressed here as well, so that add() only copies them. Any thread.
    static Result<GifImage> encode(const QImage& image, const QImage* previous, int width,
                                   int height);

    // Adds an encoded image, drawn over what the canvas shows, for `delayCentiseconds`
    // hundredths of a second (0 ... 65535). Fails for an image outside the canvas or with a
    // transparent index outside its colours.
    Result<void> add(const GifImage& image, int delayCentiseconds);

    // Writes the trailer and closes the file. Called once; fails when no image was added
    // (such a file shows nothing, and many viewers refuse it).
    Result<void> finish();

  private:
    struct State;
    explicit GifWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Draws `image` over `canvas` (a 32-bit picture of the animation's size) as a viewer shows
// it: every pixel of the image that is not transparent takes its colour, opaque; the rest
// of the canvas stays. Any thread.
void drawGifImage(QImage& canvas, const GifImage& image);

}  // namespace vm::image
