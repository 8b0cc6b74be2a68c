#pragma once

#include <QImage>
#include <QRectF>

#include "platform/image/thread_pool.h"

namespace vm::image {

// Draws the part `from` of `source` into the rectangle `to` of `target` in one pass, scaling
// each axis by to / from with bilinear filtering. Rectangles are in pixel units of their
// image with the origin at the top-left corner and y downwards; edges may lie anywhere
// between pixels. Every target pixel whose square overlaps `to` takes the source colour at
// the preimage of its centre (source pixels beyond the source's edges repeat the edge),
// blended over what the target already holds by the share of the pixel inside `to`, times
// `mask`'s coverage at that pixel when a mask of the target's size is given.
// Both images are premultiplied colour; empty rectangles or a null source do nothing.
void resampleInto(QImage& target, const QRectF& to, const QImage& source, const QRectF& from,
                  const QImage* mask = nullptr, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
