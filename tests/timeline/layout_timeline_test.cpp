#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "timeline/layout_timeline.h"

namespace vm {
namespace {

using Mode = CameraLayout;
using Interval = LayoutTimeline::Interval;

LayoutSegment scene(double start, double end, Mode mode) {
    return {Uuid::random(), start, end, mode};
}

void expectState(const LayoutState& actual, const LayoutState& expected) {
    EXPECT_NEAR(actual.screen, expected.screen, 1e-12);
    EXPECT_NEAR(actual.camera, expected.camera, 1e-12);
    EXPECT_NEAR(actual.fullFrame, expected.fullFrame, 1e-12);
}

void expectIntervals(const std::vector<Interval>& actual, const std::vector<Interval>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-12) << "interval " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-12) << "interval " << i;
        EXPECT_EQ(actual[i].mode, expected[i].mode) << "interval " << i;
    }
}

TEST(LayoutTimeline, WithoutScenesTheDefaultSceneHoldsThroughout) {
    struct Case {
        bool hasCamera;
        Mode mode;
        LayoutState state;
    };
    const Case cases[] = {{true, Mode::both, {1, 1, 0}}, {false, Mode::screenOnly, {1, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hasCamera);
        LayoutTimeline layout({}, 10, c.hasCamera, 0.6);
        expectIntervals(layout.intervals(), {{0, 10, c.mode}});
        for (double t : {-5.0, 0.0, 5.0, 10.0, 50.0})
            expectState(layout.state(t), c.state);
    }
}

TEST(LayoutTimeline, ASceneCrossFadesAcrossItsBoundariesWithSmootherstep) {
    LayoutTimeline layout({scene(2, 5, Mode::cameraOnly)}, 10, true, 0.6);
    expectIntervals(layout.intervals(),
                    {{0, 2, Mode::both}, {2, 5, Mode::cameraOnly}, {5, 10, Mode::both}});
    // S(0.75) = 0.75^3 (6 x 0.5625 - 15 x 0.75 + 10) = 0.896484375; S(1/3) = 0.2098765...
    const double s75 = 0.896484375;
    const double s13 = std::pow(1.0 / 3, 3) * (6.0 / 9 - 5 + 10);
    struct Case {
        double t;
        LayoutState state;
    };
    const Case cases[] = {
        {0, {1, 1, 0}},
        {1.7, {1, 1, 0}},
        {1.9, {1 - s13, 1, s13}},
        {2, {0.5, 1, 0.5}},
        {2.15, {1 - s75, 1, s75}},
        {2.3, {0, 1, 1}},
        {3.5, {0, 1, 1}},
        {4.7, {0, 1, 1}},
        {5, {0.5, 1, 0.5}},
        {5.3, {1, 1, 0}},
        {9, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        expectState(layout.state(c.t), c.state);
    }
}

TEST(LayoutTimeline, TheTransitionIsKeptWithinItsBounds) {
    // Half the fade before the boundary at 2 s: the fade starts at 2 - transition / 2.
    struct Case {
        double transition;
        double untouched;  // last time before the boundary with no blending yet
        double blended;
    };
    const Case cases[] = {
        {0, 1.974, 1.976},   // 0.05
        {-1, 1.974, 1.976},  // 0.05
        {0.05, 1.974, 1.976},
        {5, 0.999, 1.001},             // 2
        {std::nan(""), 0.999, 1.001},  // 2
        {1, 1.499, 1.501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transition);
        LayoutTimeline layout({scene(2, 6, Mode::screenOnly)}, 10, true, c.transition);
        expectState(layout.state(c.untouched), {1, 1, 0});
        EXPECT_LT(layout.state(c.blended).camera, 1);
        EXPECT_NEAR(layout.state(2).camera, 0.5, 1e-12);
    }
}

TEST(LayoutTimeline, ScenesOfFiveHundredthsOrLessAreIgnored) {
    struct Case {
        double end;
        std::size_t intervals;
    };
    const Case cases[] = {{3.04, 1}, {3.05, 1}, {3.0501, 3}, {3.06, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        LayoutTimeline layout({scene(3, c.end, Mode::cameraOnly)}, 10, true, 0.6);
        EXPECT_EQ(layout.intervals().size(), c.intervals);
    }
}

TEST(LayoutTimeline, IntervalsAreCutClippedAndFilled) {
    struct Case {
        const char* name;
        std::vector<LayoutSegment> scenes;
        double duration;
        std::vector<Interval> intervals;
    };
    const Case cases[] = {
        {"overlapping scenes are cut where the earlier ends",
         {scene(3, 6, Mode::screenOnly), scene(1, 4, Mode::cameraOnly)},
         10,
         {{0, 1, Mode::both},
          {1, 4, Mode::cameraOnly},
          {4, 6, Mode::screenOnly},
          {6, 10, Mode::both}}},
        {"a scene under an earlier one adds nothing",
         {scene(1, 6, Mode::cameraOnly), scene(2, 5, Mode::screenOnly)},
         10,
         {{0, 1, Mode::both}, {1, 6, Mode::cameraOnly}, {6, 10, Mode::both}}},
        {"equal starts keep their given order",
         {scene(1, 3, Mode::screenOnly), scene(1, 5, Mode::cameraOnly)},
         10,
         {{0, 1, Mode::both},
          {1, 3, Mode::screenOnly},
          {3, 5, Mode::cameraOnly},
          {5, 10, Mode::both}}},
        {"a gap of 5 ms is left open",
         {scene(1, 2, Mode::cameraOnly), scene(2.005, 3, Mode::screenOnly)},
         10,
         {{0, 1, Mode::both},
          {1, 2, Mode::cameraOnly},
          {2.005, 3, Mode::screenOnly},
          {3, 10, Mode::both}}},
        {"a gap of 20 ms is filled",
         {scene(1, 2, Mode::cameraOnly), scene(2.02, 3, Mode::screenOnly)},
         10,
         {{0, 1, Mode::both},
          {1, 2, Mode::cameraOnly},
          {2, 2.02, Mode::both},
          {2.02, 3, Mode::screenOnly},
          {3, 10, Mode::both}}},
        {"a scene starting at 5 ms needs no filler",
         {scene(0.005, 4, Mode::cameraOnly)},
         10,
         {{0.005, 4, Mode::cameraOnly}, {4, 10, Mode::both}}},
        {"a scene past the end is clipped",
         {scene(8, 15, Mode::cameraOnly)},
         10,
         {{0, 8, Mode::both}, {8, 10, Mode::cameraOnly}}},
        {"a scene after the end adds no interval of its own",
         {scene(12, 15, Mode::cameraOnly), scene(13, 16, Mode::screenOnly)},
         10,
         {{0, 10, Mode::both}}},
        {"a scene ending 5 ms before the end leaves it open",
         {scene(2, 9.995, Mode::cameraOnly)},
         10,
         {{0, 2, Mode::both}, {2, 9.995, Mode::cameraOnly}}},
        {"a duration of 0 counts as 0.1", {}, 0, {{0, 0.1, Mode::both}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectIntervals(LayoutTimeline(c.scenes, c.duration, true, 0.6).intervals(), c.intervals);
    }
}

TEST(LayoutTimeline, ATimeInAnOpenGapFadesIntoTheSceneAfterIt) {
    // Scenes 1...2 camera only and 2.005...3 screen only, followed by other scenes. A frame
    // at 2.002 s lies in the gap between them: it is half way through their cross-fade, and
    // never shows a scene from elsewhere in the recording.
    LayoutTimeline layout({scene(1, 2, Mode::cameraOnly), scene(2.005, 3, Mode::screenOnly),
                           scene(3, 5, Mode::cameraOnly)},
                          10, true, 0.6);
    const LayoutState inGap = layout.state(2.002);
    const double x = (2.002 - (2.005 - 0.3)) / 0.6;
    const double s = ((6 * x - 15) * x + 10) * x * x * x;
    expectState(inGap, {s, 1 - s, 1 - s});
}

TEST(LayoutTimeline, TimesOutsideTheRecordingUseTheOuterIntervalsWithTheirFades) {
    LayoutTimeline layout({scene(0, 0.2, Mode::cameraOnly), scene(9.9, 12, Mode::screenOnly)}, 10,
                          true, 0.6);
    expectIntervals(
        layout.intervals(),
        {{0, 0.2, Mode::cameraOnly}, {0.2, 9.9, Mode::both}, {9.9, 10, Mode::screenOnly}});
    // Before 0: the first interval, still fading out into the next one (x = 1/12).
    const double x = 1.0 / 12;
    const double s = ((6 * x - 15) * x + 10) * x * x * x;
    expectState(layout.state(-0.05), {s, 1, 1 - s});
    expectState(layout.state(-5), {0, 1, 1});
    // After the end: the last interval, still fading in from the one before it.
    expectState(layout.state(10.3), {1, 0, 0});
    EXPECT_GT(layout.state(10.1).camera, 0);
    expectState(layout.state(std::nan("")), layout.state(0));
}

TEST(LayoutTimeline, GeneratedScenesCoverTheRecordingInOrderAndBlendWithinBounds) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0, 1);
    const Mode modes[] = {Mode::both, Mode::cameraOnly, Mode::screenOnly};
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const double duration = unit(rng) * 60;
        std::vector<LayoutSegment> scenes;
        for (int i = static_cast<int>(unit(rng) * 10); i > 0; --i) {
            const double start = unit(rng) * 70 - 5;
            scenes.push_back(scene(start, start + unit(rng) * 10, modes[rng() % 3]));
        }
        LayoutTimeline layout(scenes, duration, unit(rng) < 0.5, unit(rng) * 3);
        const auto& intervals = layout.intervals();
        ASSERT_FALSE(intervals.empty());
        EXPECT_LE(intervals.front().start, 0.01);
        EXPECT_GE(intervals.back().end, std::max(duration, 0.1) - 0.01);
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            EXPECT_LT(intervals[i].start, intervals[i].end);
            if (i > 0) {
                EXPECT_GE(intervals[i].start, intervals[i - 1].end);
                EXPECT_LE(intervals[i].start - intervals[i - 1].end, 0.01 + 1e-12);
            }
        }
        for (double t = -1; t < duration + 1; t += 0.013) {
            const LayoutState w = layout.state(t);
            for (double v : {w.screen, w.camera, w.fullFrame}) {
                ASSERT_GE(v, -1e-12) << t;
                ASSERT_LE(v, 1 + 1e-12) << t;
            }
        }
    }
}

}  // namespace
}  // namespace vm
