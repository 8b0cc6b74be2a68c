#pragma once

#include <QImage>

#include <filesystem>
#include <memory>

#include "platform/error.h"

namespace vm::image {

// Errors of the GIF writer carry this domain with giflib's or libimagequant's own code.
inline constexpr const char* kGifErrorDomain = "GIF";

// Writes an animated GIF that loops forever, one image at a time. Every image gets a
// palette of its own (up to 256 colours chosen by libimagequant for that picture, with
// error-diffusion dithering), so a screen recording keeps its exact flat colours and
// sharp text while gradients and photos dither instead of banding.
//
// Threads: one writer belongs to one thread at a time. Ownership: the writer owns the
// open file; finish() completes it, and destroying an unfinished writer closes the file
// as it is (the caller removes it). Errors: the first failure is returned and the writer
// accepts nothing after it.
class GifWriter {
  public:
    // Creates (or replaces) the file and writes the header for a width × height canvas
    // with the loop count 0 (repeat forever). Fails for a side below 1 or above 65535 and
    // when the file cannot be created.
    static Result<GifWriter> create(const std::filesystem::path& path, int width, int height);

    GifWriter(GifWriter&&) noexcept;
    GifWriter& operator=(GifWriter&&) noexcept;
    ~GifWriter();

    // Adds `image` (any QImage format; scaled to the canvas when its size differs) shown
    // for `delayCentiseconds` hundredths of a second (0 ... 65535).
    Result<void> addImage(const QImage& image, int delayCentiseconds);

    // Writes the trailer and closes the file. Called once; fails when no image was added
    // (such a file shows nothing, and many viewers refuse it).
    Result<void> finish();

    // The images added so far.
    int imageCount() const;

  private:
    struct State;
    explicit GifWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::image
