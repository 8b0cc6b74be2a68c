#include "image/color_matrix.h"

#include <algorithm>
#include <cstdint>

#include "image/pixels.h"

namespace vm::image {
namespace {

// Runs `perByte(row, bytes)` over every row of the image, split across the pool.
template <class PerRow>
void forEachRow(QImage& image, ThreadPool& pool, PerRow perRow) {
    if (image.isNull())
        return;
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int bytes = image.width() * channelsOf(image);
    pool.parallelFor(image.height(), 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            perRow(base + y * stride, bytes);
    });
}

inline float dot(const std::array<float, 4>& v, float r, float g, float b, float a) {
    return v[0] * r + v[1] * g + v[2] * b + v[3] * a;
}

}  // namespace

ColorMatrix ColorMatrix::greyscale() {
    ColorMatrix m;
    m.r = m.g = m.b = {0.2126f, 0.7152f, 0.0722f, 0.0f};
    return m;
}

void applyColorMatrix(QImage& image, const ColorMatrix& m, ThreadPool& pool) {
    if (channelsOf(image) != 4)
        return;
    forEachRow(image, pool, [&](uchar* row, int bytes) {
        auto* pixels = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < bytes / 4; ++x) {
            const uint32_t p = pixels[x];
            const float a = static_cast<float>(p >> 24) / 255.0f;
            const float un = a > 0 ? 1.0f / (255.0f * a) : 0.0f;
            const float r = static_cast<float>((p >> 16) & 0xff) * un;
            const float g = static_cast<float>((p >> 8) & 0xff) * un;
            const float b = static_cast<float>(p & 0xff) * un;
            const float na = std::clamp(dot(m.a, r, g, b, a) + m.bias[3], 0.0f, 1.0f);
            auto channel = [&](const std::array<float, 4>& v, float bias) {
                const float value = std::clamp(dot(v, r, g, b, a) + bias, 0.0f, 1.0f) * na;
                return static_cast<uint32_t>(value * 255.0f + 0.5f);
            };
            pixels[x] = static_cast<uint32_t>(na * 255.0f + 0.5f) << 24 |
                        channel(m.r, m.bias[0]) << 16 | channel(m.g, m.bias[1]) << 8 |
                        channel(m.b, m.bias[2]);
        }
    });
}

void multiplyAlpha(QImage& image, float factor, ThreadPool& pool) {
    const uint32_t f = static_cast<uint32_t>(std::clamp(factor, 0.0f, 1.0f) * 256.0f + 0.5f);
    if (f >= 256)
        return;
    forEachRow(image, pool, [&](uchar* row, int bytes) {
        for (int i = 0; i < bytes; ++i)
            row[i] = static_cast<uchar>((row[i] * f + 128) >> 8);
    });
}

void scaleBrightness(QImage& image, float factor, ThreadPool& pool) {
    if (channelsOf(image) != 4)
        return;
    const float f = std::max(factor, 0.0f);
    forEachRow(image, pool, [&](uchar* row, int bytes) {
        for (int i = 0; i < bytes; i += 4) {
            // Premultiplied colour can never exceed its alpha.
            const float limit = row[i + 3];
            for (int c = 0; c < 3; ++c)
                row[i + c] = static_cast<uchar>(std::min(row[i + c] * f, limit) + 0.5f);
        }
    });
}

}  // namespace vm::image
