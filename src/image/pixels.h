#pragma once

#include <QImage>
#include <QRect>

namespace vm::image {

// Every colour image of the composer is stored as QImage::Format_ARGB32_Premultiplied:
// QPainter draws fastest into it (its raster engine's native format), and on little-endian
// machines its bytes are B, G, R, A, which is what the exporters' pixel buffers expect, so a
// finished frame goes out without a swizzle. Colour values are sRGB, premultiplied by alpha.
inline constexpr QImage::Format kColorFormat = QImage::Format_ARGB32_Premultiplied;

// Masks and shape coverages are QImage::Format_Alpha8: one byte per pixel, 255 = covered.
inline constexpr QImage::Format kMaskFormat = QImage::Format_Alpha8;

// A colour image of the given size filled with a premultiplied colour (0x00000000 =
// transparent). Empty sides give a null image.
QImage makeColorImage(int width, int height, unsigned argb = 0);

// A mask of the given size filled with the given coverage.
QImage makeMask(int width, int height, unsigned char coverage = 0);

// Bytes per pixel of a colour image or mask: 4 or 1.
inline int channelsOf(const QImage& image) {
    return image.format() == kMaskFormat ? 1 : 4;
}

}  // namespace vm::image
