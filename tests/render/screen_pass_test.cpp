#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "image/pixels.h"
#include "red_mark.h"
#include "render/screen_pass.h"

namespace vm {
namespace {

constexpr int kSrcW = 960, kSrcH = 600;

CanvasGeometry canvas() {
    return CanvasGeometry::make({kSrcW, kSrcH, true, std::nullopt, false, 0.07, 20, std::nullopt});
}

QImage frameWithMark(double px, double py) {
    return testing::pictureWithRedMark(kSrcW, kSrcH, px, py, 8);
}

TEST(ScreenPass, ZoomPutsARecordingPointWhereTheViewportSays) {
    const CanvasGeometry g = canvas();
    const CanvasLayers layers =
        CanvasLayers::make(g, {BackgroundChoice::solid("white"), 0, true, WindowFrameStyle::none});
    const ScreenPass pass{g, layers};
    struct Case {
        double z, cx, cy;  // camera
        double px, py;     // the marked point
    };
    const Case cases[] = {{1, 480, 300, 200, 100},
                          {2, 700, 150, 700, 150},
                          {2, 700, 150, 600, 250},
                          {2.5, 100, 550, 120, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "z " << c.z << " point " << c.px << "," << c.py);
        const Viewport view = viewportFor(kSrcW, kSrcH, c.z, c.cx, c.cy);
        const QImage out = pass.draw(frameWithMark(c.px, c.py), view, 1, nullptr, {});
        // Recording point → canvas (y up) → image row.
        const double x = g.videoRect.x + (c.px - view.x) * c.z * g.fit;
        const double y = g.videoRect.y + ((kSrcH - c.py) - view.y) * c.z * g.fit;
        const QPointF found = testing::redCentre(out);
        EXPECT_NEAR(found.x(), x, 0.75);
        EXPECT_NEAR(found.y(), g.canvasH - y, 0.75);
    }
}

TEST(ScreenPass, FullScreenShowsContentInsideTheBlockAndShadowedBackgroundOutside) {
    const CanvasGeometry g = canvas();
    const CanvasLayers layers =
        CanvasLayers::make(g, {BackgroundChoice::solid("sand"), 0, true, WindowFrameStyle::none});
    const ScreenPass pass{g, layers};
    const QImage out =
        pass.draw(frameWithMark(-100, -100), {1, 0, 0}, 1, nullptr, [](QPainter& painter) {
            painter.fillRect(QRect(0, 0, 2000, 2000), Qt::green);  // clipped to the block
        });
    EXPECT_EQ(out.pixel(5, 5), layers.backgroundWithShadow.pixel(5, 5));
    EXPECT_EQ(out.pixel(480, 590), layers.backgroundWithShadow.pixel(480, 590));
    EXPECT_EQ(out.pixel(480, 300), qRgba(0, 255, 0, 255));
}

TEST(ScreenPass, SceneChangeHalfwayShrinksTheScreenTo97PercentAboutTheBlockCentre) {
    const CanvasGeometry g = canvas();
    const CanvasLayers layers =
        CanvasLayers::make(g, {BackgroundChoice::solid("black"), 0, true, WindowFrameStyle::none});
    const ScreenPass pass{g, layers};
    const QImage green = image::makeColorImage(kSrcW, kSrcH, qRgba(0, 255, 0, 255));
    const QImage out = pass.draw(green, {1, 0, 0}, 0.5, nullptr, {});
    const CanvasRect expected = g.block.scaledAbout(0.97, g.block.midX(), g.block.midY());
    const QRectF box = expected.inImage(g.canvasH);
    // Along the middle row and column, the screen starts and ends where the shrunk block does.
    auto firstGreen = [&](auto pixelAt, int from, int to, int step) {
        for (int i = from; i != to; i += step)
            if (qGreen(pixelAt(i)) > 64)
                return i;
        return -1;
    };
    const int row = int(box.center().y()), column = int(box.center().x());
    EXPECT_NEAR(firstGreen([&](int x) { return out.pixel(x, row); }, 0, g.canvasW, 1), box.left(),
                1.5);
    EXPECT_NEAR(firstGreen([&](int x) { return out.pixel(x, row); }, g.canvasW - 1, -1, -1) + 1,
                box.right(), 1.5);
    EXPECT_NEAR(firstGreen([&](int y) { return out.pixel(column, y); }, 0, g.canvasH, 1), box.top(),
                1.5);
    EXPECT_NEAR(firstGreen([&](int y) { return out.pixel(column, y); }, g.canvasH - 1, -1, -1) + 1,
                box.bottom(), 1.5);
    // At half strength: half the green over the background darkened by half the shadow.
    const int shade = layers.shadow.constScanLine(300)[480];
    const double background = 0.05 * 255 * (1 - 0.5 * shade / 255.0);
    const QRgb centre = out.pixel(480, 300);
    EXPECT_NEAR(qGreen(centre), 0.5 * 255 + 0.5 * background, 3);
    EXPECT_NEAR(qRed(centre), 0.5 * background, 3);
}

TEST(ScreenPass, HiddenScreenLeavesTheBackgroundAlone) {
    const CanvasGeometry g = canvas();
    const CanvasLayers layers = CanvasLayers::make(
        g, {BackgroundChoice::gradient("ocean"), 0, true, WindowFrameStyle::none});
    const ScreenPass pass{g, layers};
    EXPECT_EQ(pass.draw(frameWithMark(10, 10), {1, 0, 0}, 0.001, nullptr, {}),
              layers.backgroundPlain);
    const QImage animated = image::makeColorImage(g.canvasW, g.canvasH, qRgba(10, 20, 30, 255));
    EXPECT_EQ(pass.draw(frameWithMark(10, 10), {1, 0, 0}, 0, &animated, {}), animated);
}

TEST(ScreenPass, ReusedCanvasesDrawWhatFreshOnesDraw) {
    // A canvas reused from an earlier frame keeps that frame's pixels where the background
    // is not copied again; every one of them must be drawn over. Frames alternate between
    // pictures, zooms and looks with and without rounded corners, so a stale pixel shows.
    for (double radius : {0.0, 20.0}) {
        SCOPED_TRACE(::testing::Message() << "radius " << radius);
        const CanvasGeometry g = CanvasGeometry::make(
            {kSrcW, kSrcH, true, std::nullopt, false, 0.07, radius, std::nullopt});
        const CanvasLayers layers = CanvasLayers::make(
            g, {BackgroundChoice::solid("sand"), 0, true, WindowFrameStyle::none});
        image::ImageRecycler canvases(1);
        const ScreenPass fresh{g, layers};
        const ScreenPass reusing{g, layers, image::ThreadPool::shared(), 1, &canvases};
        const Viewport views[] = {{1, 0, 0}, viewportFor(kSrcW, kSrcH, 2, 700, 150), {1, 0, 0}};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(::testing::Message() << "frame " << i);
            const QImage frame = frameWithMark(100 + 97 * i, 80 + 61 * i);
            const Viewport& view = views[i % 3];
            const QImage expected = fresh.draw(frame, view, 1, nullptr, {});
            const QImage out = reusing.draw(frame, view, 1, nullptr, {});
            ASSERT_EQ(out, expected);
        }
    }
}

}  // namespace
}  // namespace vm
