#include "image/blend.h"

#include <algorithm>
#include <cstdint>

#include "image/pixels.h"

namespace vm::image {
namespace {

// Blend of two premultiplied pixels with weight w (0 … 256) on `top`: two channels at a
// time in the halves of a 32-bit word.
inline uint32_t mix(uint32_t top, uint32_t bottom, uint32_t w) {
    const uint32_t rb =
        ((top & 0x00ff00ff) * w + (bottom & 0x00ff00ff) * (256 - w) + 0x00800080) >> 8;
    const uint32_t ag =
        (((top >> 8) & 0x00ff00ff) * w + ((bottom >> 8) & 0x00ff00ff) * (256 - w) + 0x00800080) >>
        8;
    return (rb & 0x00ff00ff) | ((ag & 0x00ff00ff) << 8);
}

// Calls shade(out, mx, my, w) for each pixel `out` of `target` under a non-zero coverage
// of `mask` placed with its top-left pixel at `at`: (mx, my) is the mask pixel over it and
// w its coverage times `opacity` as a weight 0 … 256. Rows are shared among the pool's
// threads.
template <class Shade>
void shadeCovered(QImage& target, QPoint at, const QImage& mask, float opacity, ThreadPool& pool,
                  const Shade& shade) {
    const QRect area = QRect(at, mask.size()).intersected(target.rect());
    if (area.isEmpty())
        return;
    const uint32_t scale = static_cast<uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * 256.0f + 0.5f);
    uchar* base = target.bits();
    const qsizetype stride = target.bytesPerLine();
    pool.parallelFor(area.height(), 16, [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            const int y = area.top() + row;
            auto* out = reinterpret_cast<uint32_t*>(base + y * stride);
            const uchar* m = mask.constScanLine(y - at.y());
            for (int x = area.left(); x <= area.right(); ++x) {
                const uint32_t coverage = m[x - at.x()];
                if (coverage == 0)
                    continue;
                // Coverage 0 … 255 becomes a weight 0 … 256 so that 255 means full weight.
                const uint32_t w = ((coverage + (coverage >> 7)) * scale) >> 8;
                shade(out[x], x - at.x(), y - at.y(), w);
            }
        }
    });
}

}  // namespace

void blendWithMask(QImage& target, QPoint at, const QImage& source, const QImage& mask,
                   float opacity, ThreadPool& pool) {
    if (source.size() != mask.size() || channelsOf(source) != 4 || channelsOf(mask) != 1 ||
        channelsOf(target) != 4)
        return;
    const uchar* in = source.constBits();
    const qsizetype inStride = source.bytesPerLine();
    shadeCovered(target, at, mask, opacity, pool, [&](uint32_t& out, int mx, int my, uint32_t w) {
        out = mix(reinterpret_cast<const uint32_t*>(in + my * inStride)[mx], out, w);
    });
}

void fillWithMask(QImage& target, QPoint at, const QImage& mask, QRgb color, float opacity,
                  ThreadPool& pool) {
    if (channelsOf(mask) != 1 || channelsOf(target) != 4)
        return;
    const uint32_t alpha = qAlpha(color) + (qAlpha(color) >> 7);  // 0 … 256
    shadeCovered(target, at, mask, opacity, pool, [&](uint32_t& out, int, int, uint32_t w) {
        // Source-over of the colour scaled by w: the target keeps 1 − alpha × w.
        const uint32_t keep = 256 - ((alpha * w + 128) >> 8);
        const uint32_t rb =
            ((color & 0x00ff00ff) * w + (out & 0x00ff00ff) * keep + 0x00800080) >> 8;
        const uint32_t ag =
            (((color >> 8) & 0x00ff00ff) * w + ((out >> 8) & 0x00ff00ff) * keep + 0x00800080) >> 8;
        out = (rb & 0x00ff00ff) | ((ag & 0x00ff00ff) << 8);
    });
}

}  // namespace vm::image
