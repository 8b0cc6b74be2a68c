#include <gtest/gtest.h>

#include <cmath>

#include "image/blur.h"
#include "image/pixels.h"

namespace vm::image {
namespace {

int blueAt(const QImage& image, int x, int y) {
    return qBlue(image.pixel(x, y));
}

// Share of a Gaussian of sigma s centred at c that lies between lo and hi.
double between(double c, double lo, double hi, double s) {
    auto cdf = [&](double x) { return 0.5 * std::erfc(-(x - c) / (s * std::sqrt(2.0))); };
    return cdf(hi) - cdf(lo);
}

// A white left half and a black right half, opaque: after a Gaussian of sigma s the profile
// across the edge is 255 × ½ erfc(d / (s √2)), d the distance of the pixel centre from the
// edge. Far edges repeat the edge pixels, so the ends keep their values.
TEST(GaussianBlur, StepEdgeFollowsTheErrorFunction) {
    struct Case {
        double sigma;
        double tolerance;  // in levels of 255
    };
    for (const Case& c : {Case{1.0, 1.0}, Case{2.5, 1.0}, Case{4.0, 1.0}, Case{6.0, 3.5},
                          Case{12.0, 3.5}, Case{30.0, 3.5}}) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma);
        const int width = 400;
        QImage image = makeColorImage(width, 12, 0xff000000);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width / 2; ++x)
                image.setPixel(x, y, 0xffffffff);
        gaussianBlur(image, c.sigma);
        for (int x = 0; x < width; ++x) {
            const double d = x + 0.5 - width / 2.0;
            const double expected = 255.0 * 0.5 * std::erfc(d / (c.sigma * std::sqrt(2.0)));
            ASSERT_NEAR(blueAt(image, x, 0), expected, c.tolerance) << "x " << x;
            ASSERT_EQ(image.pixel(x, 0), image.pixel(x, image.height() - 1))
                << "rows stay alike, x " << x;
            ASSERT_EQ(qAlpha(image.pixel(x, 5)), 255);
        }
    }
}

TEST(GaussianBlur, FlatPicturesStayFlatUpToTheirEdges) {
    struct Case {
        QRgb color;
        double sigma;
    };
    for (const Case& c : {Case{0xff784020, 3.0}, Case{0x80402010, 9.0}, Case{0xffffffff, 48.0}}) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma);
        QImage image = makeColorImage(90, 60, c.color);
        gaussianBlur(image, c.sigma);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), c.color) << x << "," << y;
    }
}

TEST(GaussianBlur, AnAreaIsItsOwnPictureAndTheRestIsUntouched) {
    QImage image = makeColorImage(80, 80, 0xff000000);
    const QRect area(20, 30, 40, 25);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            image.setPixel(x, y, 0xff808080);
    gaussianBlur(image, area, 10.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), area.contains(x, y) ? 0xff808080u : 0xff000000u)
                << x << "," << y;
}

TEST(GaussianBlur, MasksBlurLikeColourAndThreadCountsAgree) {
    QImage mask = makeMask(120, 70);
    for (int y = 20; y < 50; ++y)
        for (int x = 30; x < 90; ++x)
            mask.scanLine(y)[x] = 255;
    QImage single = mask.copy();
    ThreadPool one(1);
    ThreadPool many(6);
    gaussianBlur(single, 7.0, one);
    gaussianBlur(mask, 7.0, many);
    EXPECT_EQ(single, mask);
    // A separable blur of a block: coverage is the product of the shares along each axis.
    auto expected = [](int x, int y) {
        return 255 * between(x + 0.5, 30, 90, 7.0) * between(y + 0.5, 20, 50, 7.0);
    };
    for (auto [x, y] : {std::pair{60, 35}, std::pair{30, 20}, std::pair{25, 35}, std::pair{95, 55}})
        EXPECT_NEAR(mask.scanLine(y)[x], expected(x, y), 3.5) << x << "," << y;
}

}  // namespace
}  // namespace vm::image
