#pragma once

#include <QImage>

#include <memory>

namespace vm::image {

// Colour images whose pixel memory is kept when the last copy of an image goes and handed to
// the next image of the same size, so a loop that makes a large image per frame reuses a
// few buffers instead of having the system map, clear and unmap fresh pages every frame.
// A handle: copies share one store. Any thread; images may outlive every handle.
class ImageRecycler {
  public:
    // kept: how many idle buffers the store holds at most; more are freed.
    explicit ImageRecycler(int kept = 8);

    // A width × height colour image (the imaging layer's format, 4 bytes a pixel, rows
    // back to back) whose pixels are undefined. Null for an empty side or when memory runs
    // out.
    QImage colorImage(int width, int height) const;

    // A copy of `image`, a colour image, in a reused buffer.
    QImage copyOf(const QImage& image) const;

    struct Store;  // the idle buffers, shared with the images' clean-ups

  private:
    std::shared_ptr<Store> store_;
};

}  // namespace vm::image
