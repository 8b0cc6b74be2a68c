#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "timeline/timeline_layout.h"

namespace vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

KeptRange clip(double start, double end, std::optional<double> speed = std::nullopt) {
    return {Uuid::random(), start, end, speed};
}

TEST(TimelineLayout, BlocksLieEndToEndInOutputTime) {
    struct Expected {
        double x, width, outputStart;
    };
    struct Case {
        const char* name;
        std::vector<KeptRange> clips;
        double outputDuration;
        double width;
        std::vector<Expected> blocks;
    };
    const Case cases[] = {
        {"one clip at speed 2", {clip(0, 10, 2)}, 5, 300, {{0, 300, 0}}},
        // The clip row's example: 40 s recording, 230 points, T = 23 s.
        {"gaps in source time leave none between blocks",
         {clip(0, 10), clip(12, 20), clip(25, 30)},
         23,
         230,
         {{0, 100, 0}, {100, 80, 10}, {180, 50, 18}}},
        {"speeds clamp into 0.25 … 4",
         {clip(0, 1, 0.1), clip(1, 9, 10), clip(9, 10, 1)},
         7,
         70,
         {{0, 40, 0}, {40, 20, 4}, {60, 10, 6}}},
        {"a speed that is not a number counts as 4",
         {clip(0, 4, kNaN), clip(4, 5)},
         2,
         20,
         {{0, 10, 0}, {10, 10, 1}}},
        {"an inverted clip takes no room",
         {clip(0, 2), clip(5, 3), clip(6, 8)},
         4,
         40,
         {{0, 20, 0}, {20, 0, 2}, {20, 20, 2}}},
        {"outputDuration 0 counts as 0.1", {clip(0, 0.05)}, 0, 100, {{0, 50, 0}}},
        {"outputDuration not a number counts as 0.1", {clip(0, 0.05)}, kNaN, 100, {{0, 50, 0}}},
        {"a short output lets blocks reach past the row",
         {clip(0, 2), clip(2, 4)},
         2,
         100,
         {{0, 100, 0}, {100, 100, 2}}},
        {"no clips", {}, 10, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TimelineBlock> blocks =
            TimelineLayout::blocks(c.clips, c.outputDuration, c.width);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(blocks[i].x, c.blocks[i].x, 1e-9);
            EXPECT_NEAR(blocks[i].width, c.blocks[i].width, 1e-9);
            EXPECT_NEAR(blocks[i].outputStart, c.blocks[i].outputStart, 1e-9);
            EXPECT_EQ(blocks[i].isFirst, i == 0);
            EXPECT_EQ(blocks[i].isLast, i + 1 == blocks.size());
        }
    }
}

TEST(TimelineLayout, BlocksComeInStableStartOrderWithTheirClipsWhole) {
    KeptRange late = clip(20, 30, 2);
    KeptRange tieFirst = clip(5, 6);
    KeptRange tieSecond = clip(5, 9);
    KeptRange early = clip(0, 1);
    std::vector<TimelineBlock> blocks =
        TimelineLayout::blocks({late, tieFirst, tieSecond, early}, 10, 100);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].clip, early);
    EXPECT_EQ(blocks[1].clip, tieFirst);
    EXPECT_EQ(blocks[2].clip, tieSecond);
    EXPECT_EQ(blocks[3].clip, late);
    EXPECT_EQ(blocks[3].id(), late.id);
}

TimelineLanes::Item item(double start, double end) {
    return {Uuid::random(), start, end};
}

std::vector<int> lanesOf(const TimelineLanes::Assignment& assignment,
                         const std::vector<TimelineLanes::Item>& items) {
    std::vector<int> out;
    for (const TimelineLanes::Item& i : items)
        out.push_back(assignment.lanes.at(i.id));
    return out;
}

TEST(TimelineLanes, FirstFitPacking) {
    struct Case {
        const char* name;
        std::vector<TimelineLanes::Item> items;
        double gap;
        std::vector<int> lanes;
        int count;
    };
    const Case cases[] = {
        {"no items", {}, 1, {}, 1},
        {"starting exactly gap after the end shares the lane",
         {item(0, 2), item(2.5, 3)},
         0.5,
         {0, 0},
         1},
        {"starting any earlier opens a lane", {item(0, 2), item(2.49, 3)}, 0.5, {0, 1}, 2},
        {"three overlapping, then one behind the first",
         {item(0, 2), item(1, 10), item(1.5, 10), item(3, 4)},
         0,
         {0, 1, 2, 0},
         3},
        {"equal starts: the shorter goes first", {item(0, 5), item(0, 1)}, 0, {1, 0}, 2},
        {"given out of order", {item(4, 6), item(0, 5)}, 0, {1, 0}, 2},
        {"gap 0: touching items share", {item(0, 1), item(1, 2)}, 0, {0, 0}, 1},
        {"a lane keeps its latest end",
         {item(0, 10), item(0.5, 1), item(2, 3), item(11, 12)},
         0,
         {0, 1, 1, 0},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineLanes::Assignment assignment = TimelineLanes::assign(c.items, c.gap);
        EXPECT_EQ(lanesOf(assignment, c.items), c.lanes);
        EXPECT_EQ(assignment.count, c.count);
        EXPECT_EQ(assignment.lanes.size(), c.items.size());
    }
}

TEST(TimelineLanes, ARepeatedIdentityKeepsItsLaterLane) {
    TimelineLanes::Item first = item(0, 5);
    TimelineLanes::Item again{first.id, 1, 2};
    TimelineLanes::Assignment assignment = TimelineLanes::assign({first, again}, 0);
    EXPECT_EQ(assignment.count, 2);
    EXPECT_EQ(assignment.lanes.at(first.id), 1);
}

// n items that all overlap one another need n lanes.
std::vector<TimelineLanes::Item> stacked(int n) {
    std::vector<TimelineLanes::Item> items;
    for (int i = 0; i < n; ++i)
        items.push_back(item(0, 10 + i));
    return items;
}

TEST(TimelineLaneLayout, HeightsForEachLaneCount) {
    struct Case {
        int lanes;
        double laneHeight;
        double trackHeight;
    };
    const Case cases[] = {
        {1, 38, 46},    {2, 26, 63},         {3, 26, 92},  {4, 26, 121},
        {5, 22.4, 132}, {6, 109.0 / 6, 132}, {7, 16, 138}, {8, 16, 157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lanes);
        TimelineLaneLayout layout(stacked(c.lanes), 60, 46);
        EXPECT_EQ(layout.count, c.lanes);
        EXPECT_NEAR(layout.laneHeight, c.laneHeight, 1e-9);
        EXPECT_NEAR(layout.trackHeight, c.trackHeight, 1e-9);
    }
}

TEST(TimelineLaneLayout, SingleLaneFollowsTheBaseWithinItsBounds) {
    struct Case {
        double base;
        double laneHeight;
        double trackHeight;
    };
    const Case cases[] = {
        {40, 32, 40}, {24, 16, 24}, {20, 16, 24}, {132, 124, 132}, {200, 124, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        TimelineLaneLayout empty({}, 10, c.base);
        EXPECT_EQ(empty.count, 1);
        EXPECT_TRUE(empty.lanes.empty());
        EXPECT_DOUBLE_EQ(empty.laneHeight, c.laneHeight);
        EXPECT_DOUBLE_EQ(empty.trackHeight, c.trackHeight);
    }
}

TEST(TimelineLaneLayout, GapIsAShareOfTheOutputDurationWithoutFloor) {
    // 1.2 % of 100 s is 1.2 s: 1.2 s after the end shares, earlier does not.
    TimelineLaneLayout shares({item(0, 2), item(3.2, 4)}, 100, 46);
    EXPECT_EQ(shares.count, 1);
    TimelineLaneLayout splits({item(0, 2), item(3.1, 4)}, 100, 46);
    EXPECT_EQ(splits.count, 2);
    // Output duration 0: no gap, so only overlapping items split.
    TimelineLaneLayout touching({item(0, 2), item(2, 4)}, 0, 46);
    EXPECT_EQ(touching.count, 1);
}

TEST(TimelineLaneLayout, LaneUnderAPosition) {
    TimelineLaneLayout layout(stacked(3), 60, 46);  // lanes of 26: tops at 4, 33, 62
    struct Case {
        double y;
        int lane;
    };
    const Case cases[] = {
        {0, 0},    {-50, 0}, {4, 0},    {4 + 26 + 1, 0}, {4 + 29, 1},
        {61.9, 1}, {62, 2},  {1000, 2}, {kNaN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(layout.laneIndex(c.y), c.lane);
    }
    EXPECT_DOUBLE_EQ(layout.laneTop(2), 62);
}

}  // namespace
}  // namespace vm
