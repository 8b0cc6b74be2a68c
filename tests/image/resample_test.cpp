#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/image/pixels.h"
#include "platform/image/resample.h"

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

}  // namespace
}  // namespace vm::image
