#include <gtest/gtest.h>

#include "render/canvas_geometry.h"

namespace vm {
namespace {

void expectRect(const CanvasRect& actual, const CanvasRect& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

CanvasInput newProject(double w, double h) {
    return {w, h, true, std::nullopt, false, 0.07, 20, 2560};
}

TEST(CanvasGeometry, SizesAndRectanglesOfKnownLayouts) {
    struct Case {
        const char* name;
        CanvasInput input;
        int canvasW, canvasH;
        CanvasRect block;
        CanvasRect video;
        double fit;
        double radius;
    };
    CanvasInput dark = newProject(2880, 1800);
    dark.chromeBar = true;
    CanvasInput bare = newProject(2880, 1800);
    bare.background = false;
    bare.chromeBar = true;
    CanvasInput square = newProject(1000, 1000);
    square.aspect = 16.0 / 9.0;
    CanvasInput vertical = newProject(1920, 1080);
    vertical.aspect = 0.5625;
    CanvasInput native = newProject(5120, 2880);
    native.resolutionCap.reset();
    const Case cases[] = {
        {"new project",
         newProject(2880, 1800),
         2560,
         1600,
         {179.2, 112, 2201.6, 1376},
         {179.2, 112, 2201.6, 1376},
         0.764444,
         26.6667},
        {"dark bar",
         dark,
         2560,
         1600,
         {263.7518, 112, 2032.4963, 1376},
         {263.7518, 112, 2032.4963, 1270.3065},
         0.705728,
         26.6667},
        {"no background with bar",
         bare,
         2560,
         1732,
         {0, 0, 2560, 1732},
         {0, 0, 2560, 1598.88},
         0.888889,
         0},
        {"square source on 16:9",
         square,
         1776,
         1000,
         {458, 70, 860, 860},
         {458, 70, 860, 860},
         0.86,
         18.5},
        {"vertical",
         vertical,
         1440,
         2560,
         {100.8, 931.7, 1238.4, 696.6},
         {100.8, 931.7, 1238.4, 696.6},
         0.645,
         15},
        {"native",
         native,
         5120,
         2880,
         {358.4, 201.6, 4403.2, 2476.8},
         {358.4, 201.6, 4403.2, 2476.8},
         0.86,
         53.3333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CanvasGeometry g = CanvasGeometry::make(c.input);
        EXPECT_EQ(g.canvasW, c.canvasW);
        EXPECT_EQ(g.canvasH, c.canvasH);
        EXPECT_DOUBLE_EQ(g.uiScale, c.canvasW / 1920.0);
        expectRect(g.block, c.block, 0.01);
        expectRect(g.videoRect, c.video, 0.01);
        EXPECT_NEAR(g.fit, c.fit, 1e-5);
        EXPECT_NEAR(g.cornerRadius, c.radius, 1e-3);
    }
}

TEST(CanvasGeometry, DarkBarHeightIsItsShareOfTheBlock) {
    CanvasInput dark = newProject(2880, 1800);
    dark.chromeBar = true;
    EXPECT_NEAR(CanvasGeometry::make(dark).chromeHeight, 105.69, 0.01);
}

TEST(CanvasGeometry, HugePaddingStillLeavesSixteenPixels) {
    CanvasInput input = newProject(1920, 1080);
    input.paddingFraction = 0.6;
    const CanvasGeometry g = CanvasGeometry::make(input);
    EXPECT_NEAR(std::min(g.block.width, g.block.height), 16, 1e-9);
    EXPECT_GT(g.block.width, 0);
    EXPECT_NEAR(g.block.midX(), g.canvasW / 2.0, 1e-9) << "still centred";
}

TEST(CanvasGeometry, CornerRadiusNeverExceedsHalfTheBlock) {
    CanvasInput input = newProject(1920, 1080);
    input.cornerRadius = 5000;
    const CanvasGeometry g = CanvasGeometry::make(input);
    EXPECT_DOUBLE_EQ(g.cornerRadius, std::min(g.block.width, g.block.height) / 2);
}

TEST(Viewport, WindowIsCentredOnTheCameraAndKeptInsideTheRecording) {
    struct Case {
        double z, cx, cy;
        Viewport expected;
    };
    const Case cases[] = {
        {2, 2800, 100, {2, 1440, 900}},  // upper right quarter, clamped
        {1, 700, 300, {1, 0, 0}},        // no zoom: always the whole recording
        {2, 1440, 900, {2, 720, 450}},   // centred
        {2, 0, 1800, {2, 0, 0}},         // lower left corner
        {4, 1000, 600, {4, 640, 975}},   // y measured upwards: 1800 − 600 − 225
        {2, std::nan(""), std::nan(""), {2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << " centre " << c.cx << "," << c.cy);
        EXPECT_EQ(viewportFor(2880, 1800, c.z, c.cx, c.cy), c.expected);
    }
}

TEST(Viewport, RecordingPointsLandWhereTheZoomPutsThem) {
    const CanvasGeometry g = CanvasGeometry::make(newProject(1000, 1000));
    const Viewport view{2, 100, 50};
    // The lower-left corner of a box at (200, 300) of 100 × 100 on a 1000-pixel-tall recording.
    const CanvasPoint p = toCanvas(g, view, 200, 400);
    EXPECT_NEAR(p.x, g.videoRect.x + (200 - 100) * 2 * g.fit, 1e-9);
    EXPECT_NEAR(p.y, g.videoRect.y + (600 - 50) * 2 * g.fit, 1e-9);
    const ZoomPlacement placement = zoomPlacement(g, view);
    expectRect(placement.from, {100, 50, 500, 500}, 1e-9);
    expectRect(placement.to, g.videoRect, 1e-9);
}

}  // namespace
}  // namespace vm
