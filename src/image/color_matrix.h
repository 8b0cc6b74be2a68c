#pragma once

#include <QImage>

#include <array>

#include "image/thread_pool.h"

namespace vm::image {

// A colour matrix in the usual form: each output component is the dot product of its
// vector with the input (r, g, b, a), plus its bias. It acts on colours that are not
// premultiplied, in 0 … 1; results are clamped to 0 … 1.
struct ColorMatrix {
    std::array<float, 4> r{1, 0, 0, 0};
    std::array<float, 4> g{0, 1, 0, 0};
    std::array<float, 4> b{0, 0, 1, 0};
    std::array<float, 4> a{0, 0, 0, 1};
    std::array<float, 4> bias{0, 0, 0, 0};

    static ColorMatrix identity() { return {}; }
    // Rec. 709 luma in every colour component, alpha kept.
    static ColorMatrix greyscale();
};

// Applies the matrix to every pixel of a colour image, in place.
void applyColorMatrix(QImage& image, const ColorMatrix& matrix,
                      ThreadPool& pool = ThreadPool::shared());

// Multiplies every component of a premultiplied colour image (or the coverage of a mask)
// by `factor`, limited to 0 … 1: the image's opacity. Equivalent to a matrix whose alpha
// vector is (0, 0, 0, factor), without the round trip through unpremultiplied colour.
void multiplyAlpha(QImage& image, float factor, ThreadPool& pool = ThreadPool::shared());

// Multiplies red, green and blue of a colour image by `factor` (at least 0), alpha kept.
void scaleBrightness(QImage& image, float factor, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
