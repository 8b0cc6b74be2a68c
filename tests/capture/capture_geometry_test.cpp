#include <gtest/gtest.h>

#include "capture/capture_rates.h"
#include "capture/capture_target.h"

namespace vm {
namespace {

Screen screen(Rect frame, Rect visible, double scale, uint32_t id = 1) {
    return {id, "Screen", frame, visible, scale};
}

TEST(CaptureGeometry, RecordedRegionCutsTheTopBandToAnEvenPixelHeight) {
    struct Case {
        const char* name;
        Screen screen;
        bool hideMenuBar;
        Rect expected;
    };
    Rect frame{0, 0, 1440, 900};
    const Case cases[] = {
        {"band at scale 2 stays", screen(frame, {0, 0, 1440, 875}, 2), true, {0, 0, 1440, 875}},
        {"odd rows lose one more", screen(frame, {0, 0, 1440, 875}, 1), true, {0, 0, 1440, 874}},
        {"setting off keeps frame", screen(frame, {0, 0, 1440, 875}, 1), false, frame},
        {"no band keeps frame", screen(frame, frame, 1), true, frame},
        {"half the height keeps frame", screen(frame, {0, 0, 1440, 450}, 1), true, frame},
        {"left and bottom stay",
         screen({-1440, 100, 1440, 900}, {-1440, 100, 1440, 870}, 1),
         true,
         {-1440, 100, 1440, 870}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordedRegion(c.screen, c.hideMenuBar), c.expected);
    }
}

TEST(CaptureGeometry, ClampAreaFitsIntoBounds) {
    struct Case {
        const char* name;
        Rect area;
        Rect expected;
    };
    Rect bounds{0, 0, 1440, 900};
    const Case cases[] = {
        {"too small grows to the minimum", {100, 100, 30, 30}, {100, 100, 80, 80}},
        {"too large becomes the bounds", {0, 0, 2000, 1200}, bounds},
        {"hanging off the right moves left", {1400, 100, 200, 100}, {1240, 100, 200, 100}},
        {"below the bottom moves up", {10, -50, 200, 100}, {10, 0, 200, 100}},
        {"inside stays", {10, 20, 640, 480}, {10, 20, 640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clampArea(c.area, bounds, 80), c.expected);
    }
    EXPECT_EQ(clampArea({0, 0, 30, 30}, {0, 0, 50, 40}, 80), (Rect{0, 0, 50, 40}));
}

TEST(CaptureGeometry, EvenPixelSize) {
    struct Case {
        Size points;
        double scale;
        PixelSize expected;
    };
    const Case cases[] = {
        {{1, 1}, 2, {2, 2}},
        {{101.5, 50.25}, 2, {202, 100}},
        {{0, 0}, 1, {2, 2}},
        {{1440, 875}, 2, {2880, 1750}},
        {{1919.6, 1080.4}, 1, {1920, 1080}},
        {{641, 481}, 1, {640, 480}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.width << "x" << c.points.height);
        EXPECT_EQ(evenPixelSize(c.points, c.scale), c.expected);
    }
}

TEST(CaptureGeometry, BitRateAndExpectedDataRate) {
    struct Case {
        int64_t width;
        int64_t height;
        int64_t bitRate;
        int64_t bytesPerSecond;
    };
    const Case cases[] = {
        {1920, 1080, 12'000'000, 1'900'000},
        {1280, 720, 12'000'000, 1'900'000},
        {2880, 1800, 17'107'200, 2'538'400},
        {3024, 1898, 18'940'521, 18'940'521 / 8 + 400'000},
        {3840, 2160, 27'371'520, 27'371'520 / 8 + 400'000},
        {7680, 4320, 80'000'000, 10'400'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(videoBitRate(c.width, c.height), c.bitRate);
        EXPECT_EQ(estimatedBytesPerSecond(c.width, c.height), c.bytesPerSecond);
    }
    EXPECT_EQ(estimatedBytesPerSecond(2880, 1800) * kFreeSpaceSeconds, 76'152'000);
}

TEST(CaptureGeometry, PointInRectIsHalfOpen) {
    Rect r{0, 0, 100, 50};
    EXPECT_TRUE(pointInRect({0, 0}, r));
    EXPECT_TRUE(pointInRect({99.9, 49.9}, r));
    EXPECT_FALSE(pointInRect({100, 10}, r));
    EXPECT_FALSE(pointInRect({10, 50}, r));
}

TEST(CaptureGeometry, TopmostTakesTheFrontWindowAtThePoint) {
    std::vector<CapturableWindow> windows = {
        {1, 10, "Front", "a", {100, 100, 200, 200}},
        {2, 11, "Back", "b", {0, 0, 500, 500}},
    };
    EXPECT_EQ(topmost(windows, {150, 150})->id, 1u);
    EXPECT_EQ(topmost(windows, {50, 50})->id, 2u);
    EXPECT_FALSE(topmost(windows, {600, 50}));
}

TEST(CaptureGeometry, ScreenOfARectangle) {
    std::vector<Screen> screens = {
        screen({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1, 1),
        screen({1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1, 2),
    };
    struct Case {
        const char* name;
        Rect r;
        uint32_t expected;
    };
    const Case cases[] = {
        {"mostly on the second", {1800, 100, 400, 100}, 2},
        {"equal overlap keeps the first", {1820, 100, 200, 100}, 1},
        {"zero size on the second", {2000, 500, 0, 0}, 2},
        {"off every screen falls to the first", {5000, 5000, 10, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screenContaining(screens, c.r)->displayID, c.expected);
    }
}

TEST(CaptureGeometry, SavedArea) {
    std::vector<Screen> screens = {screen({0, 0, 1440, 900}, {0, 0, 1440, 900}, 1, 7)};
    struct Case {
        const char* text;
        std::optional<int64_t> display;
        std::optional<SavedArea> expected;
    };
    const Case cases[] = {
        {"10 20 640", 7, std::nullopt},
        {"10 20 abc 640 480", 7, SavedArea{7, {10, 20, 640, 480}}},
        {"  10   20 640  480 ", 7, SavedArea{7, {10, 20, 640, 480}}},
        {"100 100 30 30", 7, SavedArea{7, {100, 100, 80, 80}}},
        {"10 20 640 480", 8, std::nullopt},
        {"10 20 640 480", -1, std::nullopt},
        {"10 20 640 480", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseSavedArea(c.text, c.display, screens), c.expected);
    }
    EXPECT_EQ(areaText({100, 240, 1280, 720}), "100.0 240.0 1280.0 720.0");
    EXPECT_EQ(areaText({0.1, -3.5, 1e21, 2}), "0.1 -3.5 1e+21 2.0");
}

TEST(CaptureGeometry, Summaries) {
    std::vector<Screen> screens = {screen({0, 0, 1440, 900}, {0, 0, 1440, 875}, 2, 3)};
    screens[0].name = "HDMI-1";
    CapturableWindow untitled{5, 1, "Editor", "", {}};
    CapturableWindow titled{5, 1, "Editor", "notes.txt", {}};
    EXPECT_EQ(summary(CaptureTarget::makeDisplay(3), screens, true), "HDMI-1 · 2880 × 1750");
    EXPECT_EQ(summary(CaptureTarget::makeDisplay(4), screens, true), "Display");
    EXPECT_EQ(summary(CaptureTarget::makeArea(3, {0, 0, 640.5, 479.4}), screens, true),
              "Area · 641 × 479 pt");
    EXPECT_EQ(summary(CaptureTarget::makeWindow(untitled), screens, true), "Editor");
    EXPECT_EQ(summary(CaptureTarget::makeWindow(titled), screens, true), "Editor · notes.txt");
}

TEST(CaptureGeometry, TargetsCompareWindowsByIdFrameAndTitle) {
    CapturableWindow a{5, 1, "One", "t", {0, 0, 10, 10}};
    CapturableWindow b{5, 2, "Two", "t", {0, 0, 10, 10}};
    EXPECT_EQ(CaptureTarget::makeWindow(a), CaptureTarget::makeWindow(b));
    b.title = "u";
    EXPECT_NE(CaptureTarget::makeWindow(a), CaptureTarget::makeWindow(b));
    EXPECT_NE(CaptureTarget::makeDisplay(1), CaptureTarget::makeArea(1, {}));
    EXPECT_EQ(captureModeFromRaw("window"), CaptureMode::window);
    EXPECT_FALSE(captureModeFromRaw("Window"));
}

TEST(CaptureGeometry, ResolveSelection) {
    std::vector<DisplayInfo> displays = {{1, "A", 1920, 1080}, {2, "B", 1280, 1024}};
    struct Case {
        const char* name;
        std::optional<uint32_t> current;
        std::optional<uint32_t> saved;
        std::optional<std::string_view> savedName;
        std::optional<uint32_t> expected;
    };
    const Case cases[] = {
        {"current listed", 2, 1, "A", 2},
        {"saved listed", 9, 1, "B", 1},
        {"by name", 9, 8, "B", 2},
        {"first", std::nullopt, std::nullopt, "C", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveSelection(c.current, c.saved, c.savedName, displays), c.expected);
    }
    EXPECT_FALSE(resolveSelection(1, 1, "A", {}));
}

}  // namespace
}  // namespace vm
