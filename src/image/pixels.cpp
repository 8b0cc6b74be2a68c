#include "image/pixels.h"

namespace vm::image {

QImage makeColorImage(int width, int height, unsigned argb) {
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, kColorFormat);
    image.fill(argb);
    return image;
}

QImage makeMask(int width, int height, unsigned char coverage) {
    if (width <= 0 || height <= 0)
        return {};
    QImage mask(width, height, kMaskFormat);
    mask.fill(QColor(0, 0, 0, coverage));
    return mask;
}

}  // namespace vm::image
