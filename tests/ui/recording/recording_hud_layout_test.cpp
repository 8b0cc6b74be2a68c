#include <gtest/gtest.h>

#include "ui/recording/recording_hud_layout.h"

namespace vm {
namespace {

using namespace RecordingHudLayout;

// A 1440 × 900 screen with a 25-point top panel and an 80-point bottom panel.
std::vector<Screen> screenWithPanels() {
    return {{1, "A", {0, 0, 1440, 900}, {0, 80, 1440, 795}, 1}};
}

TEST(RecordingHudLayoutTest, ControlPanelPlacementTriesItsRulesInOrder) {
    const Size named = controlSize(true);  // 236 × 64
    EXPECT_EQ(named, (Size{236, 64}));
    EXPECT_EQ(controlSize(false), (Size{176, 52}));
    struct Case {
        const char* name;
        Rect region;
        bool wholeScreen;
        Point expected;
    };
    const Case cases[] = {
        {"whole screen: 40 above the frame's bottom", {300, 300, 200, 200}, true, {602, 40}},
        {"below the area", {400, 400, 400, 300}, false, {482, 322}},
        {"above when below does not fit", {400, 100, 400, 300}, false, {482, 414}},
        {"right when the area spans the visible height", {100, 80, 600, 795}, false, {714, 92}},
        {"left when the right has no room", {800, 80, 640, 795}, false, {550, 92}},
        {"the band below an area filling the visible frame", {0, 80, 1440, 795}, false, {602, 6.5}},
        {"inside an area covering the screen", {0, 0, 1440, 900}, false, {602, 92}},
        {"narrow area at the right edge is kept 8 inside",
         {1400, 400, 30, 300},
         false,
         {1196, 322}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controlOrigin(c.region, c.wholeScreen, named, screenWithPanels()), c.expected);
    }
    // Without any screen: 14 below the region, centred, unclamped.
    EXPECT_EQ(controlOrigin({0, 0, 100, 100}, false, named, {}), (Point{-68, -78}));
}

TEST(RecordingHudLayoutTest, BorderStyleAndRegionByTarget) {
    auto screens = screenWithPanels();
    CapturableWindow w;
    w.frame = {10, 20, 300, 200};
    struct Case {
        const char* name;
        std::optional<CaptureTarget> target;
        BorderStyle expected;
    };
    const Case cases[] = {
        {"no target: the main screen", std::nullopt, {{0, 0, 1440, 900}, 12, 4, true}},
        {"display", CaptureTarget::makeDisplay(1), {{0, 0, 1440, 900}, 12, 4, true}},
        {"unknown display falls back to the screen",
         CaptureTarget::makeDisplay(9),
         {{0, 0, 1440, 900}, 12, 4, true}},
        {"area grows by 3",
         CaptureTarget::makeArea(1, {100, 100, 200, 100}),
         {{97, 97, 206, 106}, 8, 3, false}},
        {"window grows by 3", CaptureTarget::makeWindow(w), {{7, 17, 306, 206}, 8, 3, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BorderStyle b = border(c.target, recordedRegion(c.target, screens, false));
        EXPECT_EQ(b.frame, c.expected.frame);
        EXPECT_EQ(b.cornerRadius, c.expected.cornerRadius);
        EXPECT_EQ(b.lineWidth, c.expected.lineWidth);
        EXPECT_EQ(b.wholeScreen, c.expected.wholeScreen);
    }
    EXPECT_EQ(recordedRegion(std::nullopt, {}, true), (Rect{0, 0, 1280, 800}));
}

TEST(RecordingHudLayoutTest, ElapsedTimeText) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{0.9, "00:00"},   {65, "01:05"}, {3600, "60:00"},
                          {6000, "100:00"}, {-5, "00:00"}, {59.999, "00:59"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(elapsedText(c.seconds), c.text);
    }
}

}  // namespace
}  // namespace vm
