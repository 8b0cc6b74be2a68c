#include <gtest/gtest.h>

#include <set>

#include "timeline/idle_trimmer.h"

namespace vm {
namespace {

EventsFile eventLog(double duration, std::int64_t width = 1920) {
    EventsFile events;
    events.meta.pixelWidth = width;
    events.meta.pixelHeight = width * 9 / 16;
    events.meta.duration = duration;
    return events;
}

void expectRanges(const std::vector<KeptRange>& actual,
                  const std::vector<std::pair<double, double>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].first, 1e-12) << "range " << i;
        EXPECT_NEAR(actual[i].end, expected[i].second, 1e-12) << "range " << i;
        EXPECT_EQ(actual[i].speed, std::nullopt);
    }
}

TEST(IdleTrimmer, ALogWithoutActivityKeepsTheWholeRecording) {
    struct Case {
        double duration;
        double end;
    };
    const Case cases[] = {{12, 12}, {0, 0.1}, {0.05, 0.1}, {-3, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        auto events = eventLog(c.duration);
        // A pointer that never moves is no activity either.
        events.samples = {{0, 100, 100}, {1, 100, 100}, {2, 100, 100}};
        expectRanges(IdleTrimmer::activeRanges(events, 2, 0.3), {{0, c.end}});
    }
}

TEST(IdleTrimmer, PointerMovementCountsPastAWidthDependentThreshold) {
    // The pointer rests at x = 0 and jumps at 5 s; padding 1 s.
    struct Case {
        std::int64_t width;
        double jump;
        bool counted;
    };
    const Case cases[] = {
        {1920, 7.68, false},                   // 0.004 x 1920 exactly: not beyond it
        {1920, 7.69, true},  {600, 3, false},  // 0.004 x 600 = 2.4 is below the 3-pixel floor
        {600, 3.01, true},   {0, 3, false},      {0, 3.01, true},
        {4000, 15.9, false}, {4000, 16.1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px wide, jump " << c.jump);
        auto events = eventLog(10, c.width);
        events.samples = {{0, 0, 0}, {5, c.jump, 0}};
        auto ranges = IdleTrimmer::activeRanges(events, 100, 1);
        if (c.counted) {
            expectRanges(ranges, {{4, 6}});
        } else {
            expectRanges(ranges, {{0, 10}});
        }
    }
}

TEST(IdleTrimmer, CreepingMovementAddsUpFromTheLastCountedPosition) {
    auto events = eventLog(10, 600);  // threshold 3 px
    for (int i = 0; i <= 10; ++i)
        events.samples.push_back({i * 0.1, static_cast<double>(i), 0});
    // Counted at x = 4 (0.4 s) and x = 8 (0.8 s): more than 3 px from the last counted place.
    expectRanges(IdleTrimmer::activeRanges(events, 0.3, 0.1), {{0.3, 0.5}, {0.7, 0.9}});
    // Diagonal creeping uses the straight-line distance: (2.2, 2.2) is 3.11 px away.
    auto diagonal = eventLog(10, 600);
    diagonal.samples = {{0, 0, 0}, {1, 1.1, 1.1}, {2, 2.2, 2.2}};
    expectRanges(IdleTrimmer::activeRanges(diagonal, 5, 0.5), {{1.5, 2.5}});
}

TEST(IdleTrimmer, PausesLongerThanMinPauseSplitTheActivity) {
    struct Case {
        double secondClick;
        std::vector<std::pair<double, double>> ranges;
    };
    const Case cases[] = {
        {7, {{1.7, 7.3}}},
        {7.01, {{1.7, 2.3}, {6.71, 7.31}}},
        {6.99, {{1.7, 7.29}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondClick);
        auto events = eventLog(20);
        events.clicks = {{2, 10, 10}, {c.secondClick, 10, 10}};
        expectRanges(IdleTrimmer::activeRanges(events, 5, 0.3), c.ranges);
    }
}

TEST(IdleTrimmer, PaddingNeverLeavesTheRecording) {
    auto events = eventLog(10);
    events.clicks = {{0.1, 0, 0}, {9.9, 0, 0}};
    expectRanges(IdleTrimmer::activeRanges(events, 2, 1), {{0, 1.1}, {8.9, 10}});
}

TEST(IdleTrimmer, RangesOfATenthOfASecondOrLessAreDropped) {
    struct Case {
        double padding;
        bool kept;
    };
    const Case cases[] = {{0.04, false}, {0.05, false}, {0.0500001, true}, {0.06, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        auto events = eventLog(10);
        events.clicks = {{5, 0, 0}};
        EXPECT_EQ(IdleTrimmer::activeRanges(events, 2, c.padding).size(), c.kept ? 1u : 0u);
    }
}

TEST(IdleTrimmer, RangesWhosePaddedEndsComeWithinFiveHundredthsMerge) {
    struct Case {
        double padding;
        std::vector<std::pair<double, double>> ranges;
    };
    const Case cases[] = {
        {0.48, {{0.52, 2.48}}},                // 0.04 apart
        {0.47, {{0.53, 1.47}, {1.53, 2.47}}},  // 0.06 apart
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        auto events = eventLog(10);
        events.clicks = {{1, 0, 0}, {2, 0, 0}};
        expectRanges(IdleTrimmer::activeRanges(events, 0.5, c.padding), c.ranges);
    }
}

TEST(IdleTrimmer, KeystrokesClicksAndMovementAreTakenInTimeOrder) {
    auto events = eventLog(30);
    events.clicks = {{20, 0, 0}, {3, 0, 0}};
    events.keystrokes = std::vector<KeyEvent>{{12, "⌘S"}, {3.5, "A"}};
    events.samples = {{0, 0, 0}, {11.5, 500, 500}};
    expectRanges(IdleTrimmer::activeRanges(events, 2, 0.3),
                 {{2.7, 3.8}, {11.2, 12.3}, {19.7, 20.3}});
}

TEST(IdleTrimmer, EveryRangeHasAFreshIdentity) {
    auto events = eventLog(60);
    for (int i = 0; i < 20; ++i)
        events.clicks.push_back({i * 3.0, 0, 0});
    auto ranges = IdleTrimmer::activeRanges(events, 1, 0.3);
    ASSERT_EQ(ranges.size(), 20u);
    std::set<Uuid> ids;
    for (const auto& range : ranges)
        ids.insert(range.id);
    EXPECT_EQ(ids.size(), ranges.size());
}

}  // namespace
}  // namespace vm
