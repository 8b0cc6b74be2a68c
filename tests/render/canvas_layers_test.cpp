#include <gtest/gtest.h>

#include <cmath>

#include "render/background_presets.h"
#include "render/canvas_layers.h"

namespace vm {
namespace {

// A 960 × 600 recording kept at its size: uiScale 0.5, padding 42, the height limiting the
// block to (67.2, 42, 825.6, 516), corner radius 10.
CanvasGeometry smallCanvas(bool background = true) {
    return CanvasGeometry::make(
        {960, 600, background, std::nullopt, false, 0.07, 20, std::nullopt});
}

int coverage(const QImage& mask, int x, int y) {
    return mask.constScanLine(y)[x];
}

TEST(CanvasLayers, MaskCoversTheBlockWithRoundedCorners) {
    const CanvasGeometry g = smallCanvas();
    const CanvasLayers layers = CanvasLayers::make(g, {});
    ASSERT_EQ(layers.mask.size(), QSize(960, 600));
    const QRectF block = g.block.inImage(g.canvasH);
    EXPECT_EQ(coverage(layers.mask, 480, 300), 255);
    EXPECT_EQ(coverage(layers.mask, 20, 300), 0);
    // Pixel 67 is 0.8 inside the block's left edge at 67.2.
    EXPECT_NEAR(coverage(layers.mask, 67, 300), 0.8 * 255, 12);
    // The corner pixel lies outside the arc of radius 10 (20 at half scale).
    EXPECT_EQ(coverage(layers.mask, int(block.left()) + 1, int(block.top()) + 1), 0);
    EXPECT_EQ(coverage(layers.mask, int(block.left()) + 10, int(block.top()) + 10), 255);
}

TEST(CanvasLayers, ShadowFallsBelowTheBlockAndDarkensTheBackground) {
    const CanvasGeometry g = smallCanvas();
    const CanvasLayers layers =
        CanvasLayers::make(g, {BackgroundChoice::solid("white"), 0, true, WindowFrameStyle::none});
    ASSERT_FALSE(layers.shadow.isNull());
    const QRectF block = g.block.inImage(g.canvasH);
    EXPECT_NEAR(coverage(layers.shadow, 480, 300), 0.55 * 255, 2);
    EXPECT_EQ(coverage(layers.shadow, 2, 2), 0);
    const int below = coverage(layers.shadow, 480, int(block.bottom()) + 8);
    const int above = coverage(layers.shadow, 480, int(block.top()) - 9);
    EXPECT_GT(below, above + 20) << "moved down by 10 × uiScale";
    const QRgb plain = layers.backgroundPlain.pixel(480, int(block.bottom()) + 8);
    const QRgb shaded = layers.backgroundWithShadow.pixel(480, int(block.bottom()) + 8);
    EXPECT_NEAR(qRed(shaded), qRed(plain) * (1 - below / 255.0), 2);
    EXPECT_EQ(qAlpha(shaded), 255);
}

TEST(CanvasLayers, NoShadowWithoutItOrWithoutPadding) {
    EXPECT_TRUE(CanvasLayers::make(smallCanvas(), {BackgroundChoice::solid("navy"), 0, false,
                                                   WindowFrameStyle::none})
                    .shadow.isNull());
    const CanvasGeometry bare = smallCanvas(false);
    const CanvasLayers layers =
        CanvasLayers::make(bare, {BackgroundChoice::none(), 0, true, WindowFrameStyle::none});
    EXPECT_TRUE(layers.shadow.isNull());
    EXPECT_EQ(coverage(layers.mask, 0, 0), 255) << "square corners fill the whole canvas";
    EXPECT_EQ(layers.backgroundWithShadow, layers.backgroundPlain);
}

TEST(CanvasLayers, AnimatedBackgroundIsBlackUntilEachFrameDrawsIt) {
    const CanvasLayers layers = CanvasLayers::make(
        smallCanvas(), {BackgroundChoice::animated("ember"), 0, false, WindowFrameStyle::none});
    EXPECT_EQ(layers.backgroundPlain.pixel(5, 5), qRgba(0, 0, 0, 255));
}

TEST(CanvasLayers, ChromeBarSitsOnTopOfTheVideo) {
    CanvasInput input{960, 600, true, std::nullopt, true, 0.07, 20, std::nullopt};
    const CanvasGeometry g = CanvasGeometry::make(input);
    const CanvasLayers layers =
        CanvasLayers::make(g, {BackgroundChoice::solid("white"), 0, true, WindowFrameStyle::dark});
    ASSERT_FALSE(layers.chrome.isNull());
    EXPECT_EQ(layers.chrome.size(), QSize(int(g.block.width), int(g.chromeHeight)));
    EXPECT_NEAR(layers.chromeAt.x(), g.block.x, 1e-9);
    EXPECT_NEAR(layers.chromeAt.y() + layers.chrome.height(), g.canvasH - g.videoRect.maxY(), 1e-9);
}

TEST(Chrome, BarDotsAndAddressField) {
    const int w = 800, h = 42;
    const QImage dark = makeChrome(WindowFrameStyle::dark, w, h);
    const double r = 0.19 * h;
    struct Case {
        int x, y;
        QRgb color;
    };
    const Case cases[] = {
        {400, 10, qRgb(43, 43, 48)},                          // the bar
        {int(0.9 * h), h / 2, qRgb(252, 94, 87)},             // first dot
        {int(0.9 * h + 3.1 * r), h / 2, qRgb(252, 189, 46)},  // second
        {int(0.9 * h + 6.2 * r), h / 2, qRgb(41, 199, 64)},   // third
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const QRgb px = dark.pixel(c.x, c.y);
        EXPECT_NEAR(qRed(px), qRed(c.color), 2);
        EXPECT_NEAR(qGreen(px), qGreen(c.color), 2);
        EXPECT_NEAR(qBlue(px), qBlue(c.color), 2);
    }
    EXPECT_LT(qRed(dark.pixel(400, h - 1)), 30) << "a darker line along the bottom";
    const QImage browser = makeChrome(WindowFrameStyle::browser, w, h);
    EXPECT_EQ(browser.pixel(400, h / 2), qRgba(255, 255, 255, 255));
    EXPECT_NE(makeChrome(WindowFrameStyle::light, w, h).pixel(400, h / 2),
              qRgba(255, 255, 255, 255));
    EXPECT_TRUE(makeChrome(WindowFrameStyle::none, w, h).isNull());
    EXPECT_TRUE(makeChrome(WindowFrameStyle::dark, 0, h).isNull());
}

TEST(DropShadow, HalfTheShapeMovedDownAndSoftened) {
    QImage square(200, 200, QImage::Format_Alpha8);
    square.fill(0);
    for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 150; ++x)
            square.scanLine(y)[x] = 255;
    const QImage shadow = dropShadow(square, 1.0);
    EXPECT_NEAR(coverage(shadow, 100, 100), 0.5 * 255, 2);
    // Moved down by 6: the shadow's vertical mid-edge is at 156 below and 56 above.
    EXPECT_NEAR(coverage(shadow, 100, 156), 0.25 * 255, 4);
    EXPECT_NEAR(coverage(shadow, 100, 56), 0.25 * 255, 4);
    EXPECT_NEAR(coverage(shadow, 50, 106), 0.25 * 255, 4);
}

}  // namespace
}  // namespace vm
