#include <gtest/gtest.h>

#include "editor/editor_geometry.h"

namespace vm {
namespace {

KeptRange clip(double start, double end) {
    return {Uuid::random(), start, end, std::nullopt};
}

TEST(EditorGeometryTest, NewItemsSitInsideTheirClip) {
    struct Case {
        std::vector<KeptRange> ranges;
        double t;
        double length;
        ItemRange expected;
    } cases[] = {
        {{clip(0, 10)}, 9.8, 1.5, {9.4, 10}},  // pulled back 0.6 s from the clip's end
        {{clip(0, 10)}, 2, 1.5, {2, 3.5}},
        {{clip(0, 5), clip(20, 30)}, 12, 2.5, {4.4, 5}},  // no clip holds 12: nearest middle
        {{clip(0, 0.4)}, 0.3, 2, {0, 0.4}},  // a clip shorter than 0.6 s starts at its start
        {{}, 3, 4, {0, 2}},                  // no clips: from 0, within the recording
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const ItemRange r = segmentRange(c.ranges, c.t, c.length, 2);
        EXPECT_NEAR(r.start, c.expected.start, 1e-9);
        EXPECT_NEAR(r.end, c.expected.end, 1e-9);
    }
}

TEST(EditorGeometryTest, OverlappingBlurRegionsStepDiagonally) {
    const PixelRect first = defaultBlurRect(1920, 1080, 0);
    EXPECT_NEAR(first.x, (1920 - 537.6) / 2, 1e-9);
    EXPECT_NEAR(first.y, (1080 - 108) / 2, 1e-9);
    const PixelRect third = defaultBlurRect(1920, 1080, 2);
    EXPECT_NEAR(third.x - first.x, 2 * 1080 * 0.035, 1e-9);
    EXPECT_NEAR(third.y - first.y, 2 * 1080 * 0.035, 1e-9);
    const PixelRect many = defaultBlurRect(1920, 1080, 40);
    EXPECT_NEAR(many.x, 1920 - many.width, 1e-9);
    EXPECT_NEAR(many.y, 1080 - many.height, 1e-9);
}

TEST(EditorGeometryTest, CanvasRectanglesMapBackToRecordingPixels) {
    CanvasGeometry geometry;
    geometry.srcW = 1000;
    geometry.srcH = 500;
    geometry.videoRect = {100, 50, 2000, 1000};
    geometry.fit = 2;
    const Viewport whole{1, 0, 0};
    // The canvas rectangle of recording pixels (100, 50)…(300, 150), y from the top.
    const CanvasRect onCanvas{100 + 200, 50 + (500 - 150) * 2, 400, 200};
    const PixelRect back = sourceRectOfCanvas(onCanvas, whole, geometry, 1000, 500);
    EXPECT_NEAR(back.x, 100, 1e-9);
    EXPECT_NEAR(back.y, 50, 1e-9);
    EXPECT_NEAR(back.width, 200, 1e-9);
    EXPECT_NEAR(back.height, 100, 1e-9);

    // Zoomed 2× on the window whose lower-left corner is (250, 125) from the bottom.
    const Viewport zoomed{2, 250, 125};
    const CanvasRect center{100 + 1000 - 20, 50 + 500 - 20, 40, 40};
    const PixelRect z = sourceRectOfCanvas(center, zoomed, geometry, 1000, 500);
    EXPECT_NEAR(z.x + z.width / 2, 500, 1e-9);
    EXPECT_NEAR(z.y + z.height / 2, 250, 1e-9);
    EXPECT_NEAR(z.width, 10, 1e-9);

    // Past the picture's edge and smaller than 8 pixels.
    const PixelRect clamped = sourceRectOfCanvas({-500, -500, 2, 2}, whole, geometry, 1000, 500);
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.width, 8);
    EXPECT_EQ(clamped.height, 8);
    EXPECT_EQ(clamped.y, 500);
}

}  // namespace
}  // namespace vm
