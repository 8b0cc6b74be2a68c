#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>

// The steps around the person model that run at the webcam frame's full size.
namespace vm::vision {

// The picture as 4 bytes a pixel, B, G, R, A: itself when it is laid out so (ARGB32,
// premultiplied or not, or RGB32), else converted to premultiplied ARGB32.
QImage asBgra(const QImage& picture);

// Brings a coarse coverage map (Alpha8 or Grayscale8, any size, the picture's proportions)
// to the size of `picture` (a colour image) along the picture's own edges, mapping every
// value through `curve` on the way; an Alpha8 image of the picture's size.
//
// A guided filter at the coverage's resolution fits, in each small window, the coverage as
// a linear function of the picture's brightness; those fits, interpolated, are applied to
// the full-resolution brightness. A coverage edge thus lands on the edge between, say, hair
// and wall rather than on a stretched block of the coarse map, while flat regions keep the
// coarse values. One pass over the full-size picture.
QImage upsampleAlongEdges(const QImage& coverage, const QImage& picture,
                          const std::array<std::uint8_t, 256>& curve);

// Softens an Alpha8 mask in place with a Gaussian blur of `sigma` pixels, the edges of the
// mask repeated outward. Other formats and sigmas that are not positive leave it as it is.
void softenMask(QImage& mask, double sigma);

// A colour image (4 bytes a pixel, B, G, R, A) scaled to `size`, in the same format (other
// formats come out premultiplied): pixel areas averaged where it shrinks to half or less
// on both axes, bilinear filtering otherwise.
QImage scaledPicture(const QImage& picture, QSize size);

}  // namespace vm::vision
