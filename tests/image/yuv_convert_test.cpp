#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/image/swscale_converter.h"
#include "platform/image/yuv_convert.h"

namespace vm::image {
namespace {

// BT.709 limited-range code values of an RGB colour in 0 … 1.
struct Yuv {
    int y, u, v;
};
Yuv encode709(double r, double g, double b) {
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(std::lround(16 + 219 * luma)),
            static_cast<int>(std::lround(128 + 224 * (b - luma) / 1.8556)),
            static_cast<int>(std::lround(128 + 224 * (r - luma) / 1.5748))};
}

// A frame of one colour in both layouts, with strides wider than the picture.
struct Planes {
    int width, height;
    std::vector<uint8_t> y, uv, u, v;
    YuvFrameView view(ChromaLayout layout) const {
        const int cw = (width + 1) / 2;
        YuvFrameView f{layout, width, height, y.data(), width + 7, nullptr, 0, nullptr, 0};
        if (layout == ChromaLayout::nv12) {
            f.u = uv.data();
            f.uStride = 2 * cw + 5;
        } else {
            f.u = u.data();
            f.uStride = cw + 3;
            f.v = v.data();
            f.vStride = cw + 3;
        }
        return f;
    }
};

Planes planes(int width, int height, auto lumaAt, auto chromaAt) {
    Planes p{width, height, {}, {}, {}, {}};
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    p.y.assign(static_cast<size_t>(width + 7) * height, 0);
    p.uv.assign(static_cast<size_t>(2 * cw + 5) * ch, 0);
    p.u.assign(static_cast<size_t>(cw + 3) * ch, 0);
    p.v.assign(static_cast<size_t>(cw + 3) * ch, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.y[y * (width + 7) + x] = lumaAt(x, y);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const auto [u, v] = chromaAt(x, y);
            p.uv[y * (2 * cw + 5) + 2 * x] = u;
            p.uv[y * (2 * cw + 5) + 2 * x + 1] = v;
            p.u[y * (cw + 3) + x] = u;
            p.v[y * (cw + 3) + x] = v;
        }
    return p;
}

TEST(YuvToBgra, KnownColoursComeBackInBothLayouts) {
    struct Case {
        double r, g, b;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1},
                          Case{0.5, 0.25, 0.75}}) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        const Yuv code = encode709(c.r, c.g, c.b);
        const Planes p = planes(
            5, 3, [&](int, int) { return code.y; },
            [&](int, int) { return std::pair<uint8_t, uint8_t>(code.u, code.v); });
        for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
            const QImage image = yuvToImage(p.view(layout));
            ASSERT_EQ(image.size(), QSize(5, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const QRgb px = image.pixel(x, y);
                    ASSERT_NEAR(qRed(px), 255 * c.r, 2);
                    ASSERT_NEAR(qGreen(px), 255 * c.g, 2);
                    ASSERT_NEAR(qBlue(px), 255 * c.b, 2);
                    ASSERT_EQ(qAlpha(px), 255);
                }
        }
    }
}

TEST(YuvToBgra, EachTwoByTwoBlockTakesItsOwnChromaSample) {
    // Chroma samples alternate between red and blue; luma is that of each block's colour.
    const Yuv red = encode709(1, 0, 0), blue = encode709(0, 0, 1);
    auto isRed = [](int cx, int cy) { return (cx + cy) % 2 == 0; };
    const Planes p = planes(
        7, 5, [&](int x, int y) { return isRed(x / 2, y / 2) ? red.y : blue.y; },
        [&](int cx, int cy) {
            const Yuv& c = isRed(cx, cy) ? red : blue;
            return std::pair<uint8_t, uint8_t>(c.u, c.v);
        });
    const QImage image = yuvToImage(p.view(ChromaLayout::nv12));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool r = isRed(x / 2, y / 2);
            ASSERT_NEAR(qRed(image.pixel(x, y)), r ? 255 : 0, 2) << x << "," << y;
            ASSERT_NEAR(qBlue(image.pixel(x, y)), r ? 0 : 255, 2) << x << "," << y;
        }
}

TEST(YuvToBgra, AgreesWithLibswscaleOnNoise) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> luma(16, 235), chroma(16, 240);
    const Planes p = planes(
        64, 36, [&](int, int) { return luma(random); },
        [&](int, int) { return std::pair<uint8_t, uint8_t>(chroma(random), chroma(random)); });
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        SCOPED_TRACE(layout == ChromaLayout::nv12 ? "nv12" : "yuv420p");
        const QImage ours = yuvToImage(p.view(layout));
        QImage theirs(64, 36, QImage::Format_ARGB32_Premultiplied);
        SwscaleConverter converter(layout, 64, 36, 1);
        ASSERT_TRUE(converter.valid());
        ASSERT_TRUE(converter.convert(p.view(layout), theirs.bits(),
                                      static_cast<int>(theirs.bytesPerLine())));
        int worst = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                ASSERT_EQ(qAlpha(b), 255);
            }
        EXPECT_LE(worst, 3);
    }
}

TEST(YuvToBgra, HalfSizeAveragesEachBlockOfTheFullConversion) {
    // Noise in luma, one chroma sample per block, colours that never clip: the half picture
    // is the full one averaged over each 2 × 2 block (to within rounding), in both layouts,
    // odd sizes rounded down.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> luma(70, 180), chroma(112, 144);
    const Planes p = planes(
        33, 21, [&](int, int) { return luma(random); },
        [&](int, int) { return std::pair<uint8_t, uint8_t>(chroma(random), chroma(random)); });
    constexpr int (*kChannels[])(QRgb) = {qRed, qGreen, qBlue};
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        SCOPED_TRACE(layout == ChromaLayout::nv12 ? "nv12" : "yuv420p");
        const QImage full = yuvToImage(p.view(layout));
        const QImage half = yuvToHalfImage(p.view(layout));
        ASSERT_EQ(half.size(), QSize(16, 10));
        int worst = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x) {
                auto mean = [&](auto channel) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += channel(full.pixel(2 * x + dx, 2 * y + dy));
                    return sum / 4.0;
                };
                const QRgb h = half.pixel(x, y);
                for (int (*channel)(QRgb) : kChannels) {
                    worst = std::max(
                        worst, static_cast<int>(std::lround(std::abs(channel(h) - mean(channel)))));
                }
                ASSERT_EQ(qAlpha(h), 255);
            }
        EXPECT_LE(worst, 1);
    }
    EXPECT_TRUE(yuvToHalfImage(planes(
                                   1, 1, [](int, int) { return 16; },
                                   [](int, int) { return std::pair<uint8_t, uint8_t>(128, 128); })
                                   .view(ChromaLayout::nv12))
                    .isNull());
}

}  // namespace
}  // namespace vm::image
