#include <gtest/gtest.h>

#include <random>

#include "image/pixels.h"
#include "render/redaction.h"

namespace vm {
namespace {

// Grey noise: the kind of detail (text, faces) a redaction has to hide.
QImage noise(int width, int height) {
    QImage image = image::makeColorImage(width, height);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = int(random() % 256);
            image.setPixel(x, y, qRgba(v, v, v, 255));
        }
    return image;
}

double variance(const QImage& image, const QRect& area) {
    double sum = 0, squares = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGreen(image.pixel(x, y));
            sum += v;
            squares += v * v;
        }
    const double n = double(area.width()) * area.height();
    return squares / n - (sum / n) * (sum / n);
}

BlurRegion region(RedactStyle style, double x, double y, double w, double h,
                  double strength = 0.5) {
    BlurRegion r;
    r.start = 2;
    r.end = 4;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.style = style;
    r.strength = strength;
    return r;
}

TEST(Redaction, KernelSizesFollowTheShorterSideAndStrength) {
    struct Case {
        RedactStyle style;
        double m, strength, sigma, cell;
    };
    const Case cases[] = {
        {RedactStyle::blur, 40, 0.5, 3, 5},  // 100 × 40 at 0.5: both at their floors
        {RedactStyle::blur, 400, 1, 48, 68},
        {RedactStyle::pixelate, 50, 0, 0, 6},    // the floor, not 3
        {RedactStyle::pixelate, 400, 2, 0, 88},  // strength 2 acts as 1
        {RedactStyle::blur, 400, -1, 12, 20},    // negative acts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " strength " << c.strength);
        const RedactionKernel k = redactionKernel(c.style, c.m, c.strength);
        EXPECT_NEAR(k.sigma, c.sigma, 1e-9);
        EXPECT_NEAR(k.cell, c.cell, 1e-9);
    }
}

TEST(Redaction, EveryStyleHidesTheDetailUnderIt) {
    const QImage original = noise(300, 200);
    const QRect box(40, 30, 120, 90);
    const double before = variance(original, box);
    struct Case {
        RedactStyle style;
        double strength;
        double maxShare;  // of the variance left
    };
    for (const Case& c : {Case{RedactStyle::blur, 0.5, 0.02}, Case{RedactStyle::blur, 1, 0.01},
                          Case{RedactStyle::pixelate, 0.5, 0.05}, Case{RedactStyle::block, 0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.style));
        QImage frame = original.copy();
        const BlurRegion r =
            region(c.style, box.x(), box.y(), box.width(), box.height(), c.strength);
        redact(frame, std::span(&r, 1), 3);
        EXPECT_LE(variance(frame, box), before * c.maxShare + 1e-9);
        EXPECT_EQ(frame.copy(0, 0, 300, 30), original.copy(0, 0, 300, 30))
            << "nothing outside changes";
    }
}

TEST(Redaction, BlockColourAndItsFallback) {
    struct Case {
        std::optional<std::string> hex;
        QRgb color;
    };
    for (const Case& c :
         {Case{"#FF8000", qRgba(255, 128, 0, 255)}, Case{"zz", qRgba(0x17, 0x17, 0x1b, 255)},
          Case{std::nullopt, qRgba(0x17, 0x17, 0x1b, 255)}}) {
        SCOPED_TRACE(c.hex.value_or("absent"));
        QImage frame = noise(50, 50);
        BlurRegion r = region(RedactStyle::block, 10, 10, 20, 20);
        r.colorHex = c.hex;
        redact(frame, std::span(&r, 1), 2);
        EXPECT_EQ(frame.pixel(15, 15), c.color);
        EXPECT_EQ(frame.pixel(29, 29), c.color);
    }
}

TEST(Redaction, TimeSpanEdgesAndClipping) {
    const QImage original = noise(100, 80);
    struct Case {
        const char* name;
        BlurRegion region;
        double t;
        bool changes;
    };
    const Case cases[] = {
        {"at its start", region(RedactStyle::block, 10, 10, 20, 20), 2.0, true},
        {"at its end", region(RedactStyle::block, 10, 10, 20, 20), 4.0, true},
        {"after it", region(RedactStyle::block, 10, 10, 20, 20), 4.01, false},
        {"partly outside", region(RedactStyle::block, 90, 70, 50, 50), 3, true},
        {"wholly outside", region(RedactStyle::block, 200, 10, 20, 20), 3, false},
        {"thinner than 2 after clipping", region(RedactStyle::block, 99.2, 10, 20, 20), 3, false},
        {"not a number", region(RedactStyle::block, std::nan(""), 10, 20, 20), 3, false},
        {"endless", region(RedactStyle::pixelate, -1e300, -1e300, 1e308, 1e308), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame = original.copy();
        redact(frame, std::span(&c.region, 1), c.t);
        EXPECT_EQ(frame != original, c.changes);
    }
}

TEST(Redaction, OverlappingRegionsDoNotCompound) {
    const QImage original = noise(200, 100);
    const BlurRegion first = region(RedactStyle::blur, 20, 20, 100, 60, 1);
    const BlurRegion second = region(RedactStyle::blur, 80, 20, 100, 60, 1);
    QImage both = original.copy();
    const BlurRegion pair[] = {first, second};
    redact(both, pair, 3);
    QImage alone = original.copy();
    redact(alone, std::span(&second, 1), 3);
    EXPECT_EQ(both.copy(80, 20, 100, 60), alone.copy(80, 20, 100, 60));
}

TEST(Redaction, HandlesSitWhereTheZoomShowsTheRegion) {
    const CanvasGeometry g =
        CanvasGeometry::make({1000, 1000, true, std::nullopt, false, 0.07, 20, std::nullopt});
    BlurRegion r = region(RedactStyle::blur, 200, 300, 100, 100);
    const BlurRegion idle = region(RedactStyle::blur, 0, 0, 10, 10);
    BlurRegion later = idle;
    later.start = 10;
    later.end = 11;
    const BlurRegion list[] = {later, r};
    const auto frames = blurFrames(list, 3, g, {2, 100, 50});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(frames[0].rect.x, g.videoRect.x + (200 - 100) * 2 * g.fit, 1e-9);
    EXPECT_NEAR(frames[0].rect.y, g.videoRect.y + (600 - 50) * 2 * g.fit, 1e-9);
    EXPECT_NEAR(frames[0].rect.width, 200 * g.fit, 1e-9);
}

}  // namespace
}  // namespace vm
