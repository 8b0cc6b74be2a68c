#pragma once

#include <QImage>
#include <QPoint>

#include "image/thread_pool.h"

namespace vm::image {

// Blends `source` into `target` through `mask`: target = source × m + target × (1 − m), with
// m the mask's coverage times `opacity` (limited to 0 … 1). `source` (a colour image) and
// `mask` (a mask) must have the same size; their top-left pixel lands on `at` in the
// target, and what falls outside the target is skipped. Premultiplied colour throughout.
// Sizes that differ leave the target unchanged.
void blendWithMask(QImage& target, QPoint at, const QImage& source, const QImage& mask,
                   float opacity = 1.0f, ThreadPool& pool = ThreadPool::shared());

// Paints one premultiplied colour through `mask` placed with its top-left pixel at `at`:
// target = colour × m + target × (1 − alpha(colour) × m), m the coverage times `opacity`.
// With opaque black this lays a shadow whose darkness is the mask.
void fillWithMask(QImage& target, QPoint at, const QImage& mask, QRgb premultipliedColor,
                  float opacity = 1.0f, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
