#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ui/teleprompter/teleprompter_rules.h"

namespace vm {
namespace {

using namespace TeleprompterRules;

// A 1440 × 900 main screen with a 28-point top panel, and a second screen to its right.
std::vector<Screen> twoScreens() {
    return {{1, "A", {0, 0, 1440, 900}, {0, 0, 1440, 872}, 1},
            {2, "B", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 1}};
}

TEST(TeleprompterRulesTest, FirstShowOpensTheDefaultPanelWithTheHelpScript) {
    struct Case {
        const char* name;
        Rect visibleFrame;
        Rect expected;
    };
    const Case cases[] = {
        {"under a top panel", {0, 0, 1440, 872}, {450, 588, 540, 260}},
        {"a screen with a bottom panel", {0, 48, 1920, 1032}, {690, 796, 540, 260}},
        {"a second screen to the right", {1440, 0, 1920, 1080}, {2130, 796, 540, 260}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame = defaultFrame(c.visibleFrame);
        EXPECT_EQ(frame, c.expected);
        EXPECT_DOUBLE_EQ(frame.maxY(), c.visibleFrame.maxY() - 24);
        EXPECT_DOUBLE_EQ(frame.center().x, c.visibleFrame.center().x);
    }
    EXPECT_DOUBLE_EQ(kDefaultOpacity, 0.62);
    EXPECT_DOUBLE_EQ(kDefaultFontSize, 26);
    EXPECT_DOUBLE_EQ(kDefaultSpeed, 42);

    std::vector<std::string> lines;
    std::istringstream script(helpScript());
    for (std::string line; std::getline(script, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "Write or paste your script here.",
        "",
        "This panel never appears in your recording.",
        "",
        "\u2022 Drag the \u28ff handle to move it, the bottom-right corner to resize.",
        "\u2022 Scroll to read at your own pace, or press \u25b6 for hands-free auto-scroll.",
        "\u2022 Adjust opacity and text size from the toolbar.",
        "\u2022 Press Ctrl+Alt+P anytime to hide or bring it back.",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_NE(helpScript().back(), '\n');
}

TEST(TeleprompterRulesTest, StoredFramesReadOnlyAsFourNumbersMeetingAScreen) {
    struct Case {
        const char* name;
        const char* stored;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {"as written", "450.0,612.0,540.0,260.0", Rect{450, 612, 540, 260}},
        {"a piece that is no number is dropped", "10,x,20,300,200", Rect{10, 20, 300, 200}},
        {"empty pieces are dropped", ",10,,20,300,200,", Rect{10, 20, 300, 200}},
        {"fractions and negative numbers", "-120.5,7.25,600,300.75",
         Rect{-120.5, 7.25, 600, 300.75}},
        {"smaller than the minimum keeps its size", "100,100,200,80", Rect{100, 100, 200, 80}},
        {"on the second screen", "2000,500,540,260", Rect{2000, 500, 540, 260}},
        {"three numbers", "10,20,300", std::nullopt},
        {"five numbers", "10,20,300,200,5", std::nullopt},
        {"only commas", ",,,", std::nullopt},
        {"empty", "", std::nullopt},
        {"spaces make pieces no numbers", "10, 20, 300, 200", std::nullopt},
        {"on a screen that is gone", "5000,3000,540,260", std::nullopt},
        {"touching a screen's edge only", "-540,0,540,260", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(savedFrame(c.stored, twoScreens()), c.expected);
    }
    EXPECT_EQ(parseFrame("5000,3000,540,260"), (Rect{5000, 3000, 540, 260}));
    EXPECT_EQ(savedFrame("450.0,612.0,540.0,260.0", {}), std::nullopt);
}

TEST(TeleprompterRulesTest, FramesAreWrittenAsTheShortestNumbersThatReadBack) {
    struct Case {
        Rect frame;
        const char* expected;
    };
    const Case cases[] = {
        {{450, 612, 540, 260}, "450.0,612.0,540.0,260.0"},
        {{-100, 0, 340, 150}, "-100.0,0.0,340.0,150.0"},
        {{10.5, 0.1, 612.25, 1.0 / 3}, "10.5,0.1,612.25,0.3333333333333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatFrame(c.frame), c.expected);
        EXPECT_EQ(parseFrame(formatFrame(c.frame)), c.frame);
    }
}

TEST(TeleprompterRulesTest, ToolbarStepsStopAtTheirLimits) {
    struct Case {
        const char* name;
        double (*step)(double);
        double before;
        double after;
    };
    const Case cases[] = {
        {"slower", slower, 42, 30},
        {"slower at 18", slower, 18, 12},
        {"slower at 12", slower, 12, 12},
        {"slower from a stored 500", slower, 500, 488},
        {"faster", faster, 42, 54},
        {"faster at 214", faster, 214, 220},
        {"faster from a stored 500", faster, 500, 220},
        {"smaller text", smallerText, 26, 24},
        {"smaller text at 15", smallerText, 15, 14},
        {"smaller text at 14", smallerText, 14, 14},
        {"larger text", largerText, 26, 28},
        {"larger text at 63", largerText, 63, 64},
        {"larger text at 64", largerText, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.step(c.before), c.after);
    }
}

TEST(TeleprompterRulesTest, DragsMoveThePanelAndResizeItFromItsTopLeftCorner) {
    const Rect start{450, 588, 540, 260};
    // The pointer's movement has y growing downwards; the frame's y grows upwards.
    EXPECT_EQ(movedFrame(start, 100, 50), (Rect{550, 538, 540, 260}));
    EXPECT_EQ(movedFrame(start, -30, -20), (Rect{420, 608, 540, 260}));
    struct Case {
        const char* name;
        double dx, dy;
        Rect expected;
    };
    const Case cases[] = {
        {"larger", 60, 40, {450, 548, 600, 300}},
        {"smaller", -100, -60, {450, 648, 440, 200}},
        {"stops at 340 × 150", -400, -300, {450, 698, 340, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame = resizedFrame(start, c.dx, c.dy);
        EXPECT_EQ(frame, c.expected);
        EXPECT_DOUBLE_EQ(frame.maxY(), start.maxY()) << "the top edge stays";
        EXPECT_DOUBLE_EQ(frame.x, start.x) << "the left edge stays";
    }
}

TEST(TeleprompterRulesTest, AutoScrollCoversAThousandPointsInAboutTwentyFourSecondsAndHolds) {
    const double visible = 200, content = visible + 1000;
    const double perTick = tickDistance(42, 1 / kTicksPerSecond);
    EXPECT_DOUBLE_EQ(perTick, 0.7);
    double y = 0;
    int ticks = 0;
    while (auto next = scrolledOffset(y, content, visible, perTick)) {
        y = *next;
        ++ticks;
    }
    EXPECT_NEAR(y, 1000, 0.5) << "rests within half a point of the bottom";
    EXPECT_NEAR(ticks / kTicksPerSecond, 1000 / 42.0, 1 / kTicksPerSecond);
    EXPECT_EQ(scrolledOffset(y, content, visible, perTick), std::nullopt);

    // A script shorter than the visible area never moves; one scrolled back by hand
    // goes on from there; one near the bottom moves no further than it.
    EXPECT_EQ(scrolledOffset(0, 120, visible, perTick), std::nullopt);
    EXPECT_EQ(scrolledOffset(400, content, visible, perTick), 400.7);
    EXPECT_EQ(scrolledOffset(999.45, content, visible, perTick), 1000);
    EXPECT_EQ(scrolledOffset(999.6, content, visible, perTick), std::nullopt);
}

}  // namespace
}  // namespace vm
