#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/pixels.h"
#include "image/resample.h"
#include "image/yuv_convert.h"

namespace vm::image {
namespace {

// Red grows by 4 per pixel to the right and green by 3 per pixel downwards, so the colour at
// a continuous source position (sx, sy) is (4 sx, 3 sy): bilinear sampling reproduces it
// exactly away from the edges.
QImage gradient() {
    QImage image = makeColorImage(64, 80);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(
                x, y,
                qRgba(static_cast<int>(4 * (x + 0.5)), static_cast<int>(3 * (y + 0.5)), 0, 255));
    return image;
}

TEST(Resample, TargetPixelCentresSampleWhereTheGeometrySays) {
    const QImage source = gradient();
    struct Case {
        QRectF to;
        QRectF from;
    };
    const Case cases[] = {
        {QRectF(10.25, 20.5, 60, 40), QRectF(8, 16, 30, 20)},         // zoom 2, sub-pixel placement
        {QRectF(3.6, 4.2, 41.4, 30.1), QRectF(10.3, 7.9, 45.5, 60)},  // unequal scales, shrinking
        {QRectF(0, 0, 90, 90), QRectF(20.75, 30.25, 10, 10)},         // zoom 9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x() << "," << c.to.y());
        QImage target = makeColorImage(100, 100);
        resampleInto(target, c.to, source, c.from);
        const double scaleX = c.from.width() / c.to.width();
        const double scaleY = c.from.height() / c.to.height();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb out = target.pixel(x, y);
                const QRectF pixel(x, y, 1, 1);
                if (!pixel.intersects(c.to)) {
                    ASSERT_EQ(out, 0u) << "outside " << x << "," << y;
                    continue;
                }
                if (!c.to.contains(pixel))
                    continue;  // edge pixels: partly covered
                const double sx = c.from.left() + (x + 0.5 - c.to.left()) * scaleX;
                const double sy = c.from.top() + (y + 0.5 - c.to.top()) * scaleY;
                if (sx < 0.5 || sy < 0.5 || sx > 63.5 || sy > 79.5)
                    continue;  // clamped source edge
                ASSERT_NEAR(qRed(out), 4 * sx, 1.5) << x << "," << y;
                ASSERT_NEAR(qGreen(out), 3 * sy, 1.5) << x << "," << y;
                ASSERT_EQ(qAlpha(out), 255);
            }
    }
}

TEST(Resample, EdgePixelsBlendByTheirShareInsideTheRectangle) {
    const QImage source = makeColorImage(8, 8, qRgba(200, 200, 200, 255));
    QImage target = makeColorImage(20, 20, qRgba(0, 0, 0, 255));
    resampleInto(target, QRectF(2.25, 3.5, 10, 10), source, QRectF(0, 0, 8, 8));
    EXPECT_NEAR(qRed(target.pixel(2, 8)), 200 * 0.75, 1) << "left column is three quarters inside";
    EXPECT_NEAR(qRed(target.pixel(8, 3)), 200 * 0.5, 1) << "top row is half inside";
    EXPECT_NEAR(qRed(target.pixel(2, 3)), 200 * 0.75 * 0.5, 1);
    EXPECT_NEAR(qRed(target.pixel(12, 13)), 200 * 0.25 * 0.5, 1) << "bottom-right corner pixel";
    EXPECT_EQ(target.pixel(13, 8), qRgba(0, 0, 0, 255)) << "right of 12.25 is untouched";
    EXPECT_EQ(target.pixel(8, 14), qRgba(0, 0, 0, 255)) << "below 13.5 is untouched";
    EXPECT_NEAR(qRed(target.pixel(12, 8)), 200 * 0.25, 1);
    EXPECT_EQ(target.pixel(7, 8), qRgba(200, 200, 200, 255));
}

TEST(Resample, MaskCoverageWeighsTheSample) {
    const QImage source = makeColorImage(4, 4, qRgba(255, 255, 255, 255));
    QImage target = makeColorImage(4, 4, qRgba(0, 0, 0, 255));
    QImage mask = makeMask(4, 4);
    mask.scanLine(1)[1] = 255;
    mask.scanLine(1)[2] = 64;
    resampleInto(target, QRectF(0, 0, 4, 4), source, QRectF(0, 0, 4, 4), &mask);
    EXPECT_EQ(target.pixel(1, 1), qRgba(255, 255, 255, 255));
    EXPECT_NEAR(qRed(target.pixel(2, 1)), 64, 1);
    EXPECT_EQ(target.pixel(0, 0), qRgba(0, 0, 0, 255));
}

TEST(Resample, NoiseUnderASoftEdgedMaskMatchesBilinearSamplingWeighedByCoverage) {
    // Every source pixel differs, so a sample taken from the wrong column or row shows; the
    // mask is full inside and ramps down over its outer rows and columns, as a rounded
    // frame's is, so wholly and partly covered pixels are both checked.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> level(0, 255);
    QImage source = makeColorImage(48, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            source.setPixel(x, y, qRgba(level(random), level(random), level(random), 255));
    auto channelAt = [&](int x, int y, int shift) {
        x = std::clamp(x, 0, 47);
        y = std::clamp(y, 0, 39);
        return (source.pixel(x, y) >> shift) & 0xff;
    };
    QImage mask = makeMask(70, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 70; ++x) {
            const int inset = std::min({x, y, 69 - x, 59 - y});
            mask.scanLine(y)[x] = static_cast<uchar>(std::clamp(inset * 40, 0, 255));
        }
    for (const QRectF& from : {QRectF(4, 3, 30, 25), QRectF(0, 0, 48, 40)}) {
        SCOPED_TRACE(testing::Message() << "from " << from.width() << "x" << from.height());
        QImage target = makeColorImage(70, 60, qRgba(0, 0, 0, 255));
        const QRectF to(0, 0, 70, 60);
        resampleInto(target, to, source, from, &mask);
        int worst = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 70; ++x) {
                const double sx = from.left() + (x + 0.5) * from.width() / 70 - 0.5;
                const double sy = from.top() + (y + 0.5) * from.height() / 60 - 0.5;
                const int kx = static_cast<int>(std::floor(sx)),
                          ky = static_cast<int>(std::floor(sy));
                const double fx = sx - kx, fy = sy - ky;
                const double share = mask.scanLine(y)[x] / 255.0;
                for (int shift : {0, 8, 16}) {
                    const double sample =
                        (channelAt(kx, ky, shift) * (1 - fx) + channelAt(kx + 1, ky, shift) * fx) *
                            (1 - fy) +
                        (channelAt(kx, ky + 1, shift) * (1 - fx) +
                         channelAt(kx + 1, ky + 1, shift) * fx) *
                            fy;
                    const int out = static_cast<int>((target.pixel(x, y) >> shift) & 0xff);
                    worst = std::max(worst,
                                     static_cast<int>(std::lround(std::abs(out - sample * share))));
                }
            }
        EXPECT_LE(worst, 2);
    }
}

// A decoded frame of noise in either chroma layout, with strides wider than its rows.
struct NoiseFrame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    ChromaLayout layout;

    NoiseFrame(int w, int h, ChromaLayout l, uint32_t seed) : width(w), height(h), layout(l) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> level(0, 255);
        const auto fill = [&](std::vector<uint8_t>& plane, size_t size) {
            plane.resize(size);
            for (uint8_t& value : plane)
                value = static_cast<uint8_t>(level(random));
        };
        fill(y, static_cast<size_t>(width + 5) * height);
        fill(u, static_cast<size_t>(chromaStride()) * ((height + 1) / 2));
        fill(v, static_cast<size_t>(chromaStride()) * ((height + 1) / 2));
    }
    int chromaStride() const {
        return (layout == ChromaLayout::nv12 ? 2 : 1) * ((width + 1) / 2) + 3;
    }
    YuvFrameView view() const {
        return {layout,   width,          height,   y.data(),      width + 5,
                u.data(), chromaStride(), v.data(), chromaStride()};
    }
};

TEST(Resample, ADecodedFrameDrawsExactlyWhatItsFullConversionDraws) {
    // The frame is converted only where the resample reads it; the picture must be the one
    // the whole frame converted first gives, bit for bit: zoomed in the middle and onto each
    // edge and corner (where the filter reaches past the picture), shrunk whole, placed
    // between pixels, with and without a soft-edged mask.
    struct Case {
        QRectF to;
        QRectF from;
    };
    const Case cases[] = {
        {QRectF(0, 0, 70, 60), QRectF(0, 0, 37, 29)},              // the whole frame, enlarged
        {QRectF(3.4, 2.6, 30.2, 21.7), QRectF(0, 0, 37, 29)},      // shrunk, between pixels
        {QRectF(0, 0, 70, 60), QRectF(10.3, 7.9, 12.5, 9.25)},     // zoomed into the middle
        {QRectF(0, 0, 70, 60), QRectF(0, 0, 9, 7)},                // the top-left corner
        {QRectF(0, 0, 70, 60), QRectF(28, 22, 9, 7)},              // the bottom-right corner
        {QRectF(1.5, 0.5, 67, 58), QRectF(-1.5, 3, 10.5, 8)},      // past the left edge
        {QRectF(-4.5, -3.25, 80, 70), QRectF(30.5, 20.75, 8, 9)},  // past the right and bottom
        {QRectF(10, 10, 1, 1), QRectF(36, 28, 1, 1)},              // one pixel of the last column
    };
    QImage mask = makeMask(70, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 70; ++x) {
            const int inset = std::min({x, y, 69 - x, 59 - y});
            mask.scanLine(y)[x] = static_cast<uchar>(std::clamp(inset * 50, 0, 255));
        }
    const QImage* const masks[] = {nullptr, &mask};
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        const NoiseFrame frame(37, 29, layout, 5);
        const QImage converted = yuvToImage(frame.view());
        for (const Case& c : cases)
            for (const QImage* coverage : masks) {
                SCOPED_TRACE(testing::Message()
                             << (layout == ChromaLayout::nv12 ? "nv12" : "yuv420p") << " from "
                             << c.from.x() << "," << c.from.y() << " " << c.from.width() << "x"
                             << c.from.height() << (coverage ? " masked" : ""));
                QImage expected = makeColorImage(70, 60, qRgba(10, 20, 30, 255));
                QImage actual = expected.copy();
                resampleInto(expected, c.to, converted, c.from, coverage);
                resampleInto(actual, c.to, frame.view(), c.from, coverage);
                for (int y = 0; y < 60; ++y)
                    for (int x = 0; x < 70; ++x)
                        ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace vm::image
