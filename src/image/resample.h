#pragma once

#include <QImage>
#include <QRectF>

#include "image/thread_pool.h"
#include "image/yuv_convert.h"

namespace vm::image {

// The picture a resample reads, borrowed for the call: a colour image, or a decoded 4:2:0
// frame (BT.709 limited range) of which only the pixels the resample reads are converted,
// exactly as yuvToBgra converts them. Drawing a zoomed part of a large frame then converts
// that part alone, and no full-size colour copy of the frame is written and read back.
class SourcePixels {
  public:
    // Implicit, so that an image or a frame can be passed wherever a source is taken.
    SourcePixels(const QImage& image) : image_(&image) {}
    SourcePixels(const YuvFrameView& frame) : frame_(frame) {}

    // The colour image, or null for a frame.
    const QImage* image() const { return image_; }
    // The frame; meaningful only when image() is null.
    const YuvFrameView& frame() const { return frame_; }
    int width() const { return image_ ? image_->width() : frame_.width; }
    int height() const { return image_ ? image_->height() : frame_.height; }
    bool isNull() const { return image_ ? image_->isNull() : width() <= 0 || height() <= 0; }

  private:
    const QImage* image_ = nullptr;
    YuvFrameView frame_;
};

// Draws the part `from` of `source` into the rectangle `to` of `target` in one pass, scaling
// each axis by to / from with bilinear filtering. Rectangles are in pixel units of their
// image with the origin at the top-left corner and y downwards; edges may lie anywhere
// between pixels. Every target pixel whose square overlaps `to` takes the source colour at
// the preimage of its centre (source pixels beyond the source's edges repeat the edge),
// blended over what the target already holds by the share of the pixel inside `to`, times
// `mask`'s coverage at that pixel when a mask of the target's size is given.
// Both images are premultiplied colour; empty rectangles or a null source do nothing.
void resampleInto(QImage& target, const QRectF& to, const SourcePixels& source, const QRectF& from,
                  const QImage* mask = nullptr, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
