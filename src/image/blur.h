#pragma once

#include <QImage>
#include <QRect>

#include "image/thread_pool.h"

namespace vm::image {

// Blurs the pixels of `area` in `image` (a colour image or a mask) in place with a Gaussian
// of standard deviation `sigma` pixels, treating `area` as the whole picture: pixels beyond
// its edges repeat the nearest edge pixel, so a flat area stays flat and the edges do not
// darken. Small sigmas use a sampled Gaussian kernel; larger ones three box passes whose
// combined variance matches sigma² (within a fraction of a pixel). `area` is clipped to
// the image; sigma below 0.1 leaves the image unchanged. Rows are split across `pool`.
void gaussianBlur(QImage& image, QRect area, double sigma, ThreadPool& pool = ThreadPool::shared());

// The same over the whole image.
inline void gaussianBlur(QImage& image, double sigma, ThreadPool& pool = ThreadPool::shared()) {
    gaussianBlur(image, image.rect(), sigma, pool);
}

}  // namespace vm::image
