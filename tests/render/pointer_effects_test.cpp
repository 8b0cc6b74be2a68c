#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/pointer_effects.h"
#include "render/pointer_track.h"

namespace vm {
namespace {

// A pointer or click record as the event log holds them.
struct Sample {
    double t = 0;
    double x = 0;
    double y = 0;
};

TEST(PointerEffects, RippleGrowsAndFadesOverHalfASecond) {
    struct Case {
        double age;
        double radius;  // at uiScale 1
        double opacity;
    };
    for (const Case& c : {Case{0, 10, 0.38}, Case{0.25, 10 + 55 * 0.75, 0.19}, Case{0.5, 65, 0}}) {
        SCOPED_TRACE(testing::Message() << "age " << c.age);
        const Ripple ripple = clickRipple(c.age, 1);
        EXPECT_NEAR(ripple.radius, c.radius, 1e-9);
        EXPECT_NEAR(ripple.opacity, c.opacity, 1e-9);
        EXPECT_NEAR(clickRipple(c.age, 2).radius, 2 * c.radius, 1e-9);
    }
}

TEST(PointerEffects, ClickPulseSwellsHaloAndCursorForAThirdOfASecond) {
    struct Case {
        std::optional<double> age;
        double pulse;
    };
    for (const Case& c :
         {Case{std::nullopt, 0}, Case{-0.1, 0}, Case{0, 0}, Case{0.16, 1},
          Case{0.08, std::sin(std::numbers::pi / 4)}, Case{0.32, 0}, Case{0.5, 0}}) {
        SCOPED_TRACE(testing::Message() << "age " << c.age.value_or(-1));
        EXPECT_NEAR(clickPulse(c.age), c.pulse, 1e-9);
    }
    const Halo strongest = cursorHalo(1, 1);
    EXPECT_NEAR(strongest.radius, 43, 1e-9);
    EXPECT_NEAR(strongest.green, 0.54, 1e-9);
    EXPECT_NEAR(strongest.blue, 0.06, 1e-9);
    EXPECT_NEAR(strongest.opacity, 0.44, 1e-9);
    EXPECT_NEAR(cursorPulseScale(clickPulse(0.16)), 1.4, 1e-9);
}

TEST(PointerEffects, RecentClicksAreTheWindowBeforeT) {
    const std::vector<Sample> clicks{{1.0}, {1.5}, {1.8}, {2.0}, {2.4}};
    struct Case {
        double t, window;
        std::vector<double> times;
    };
    const Case cases[] = {
        {2.0, 0.5, {1.5, 1.8, 2.0}},  // both ends inclusive
        {1.9, 0.32, {1.8}},
        {0.5, 0.5, {}},
        {3.0, 0.5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        std::vector<double> times;
        for (const Sample& s : recentEvents<Sample>(clicks, c.t, c.window))
            times.push_back(s.t);
        EXPECT_EQ(times, c.times);
    }
}

TEST(PointerTrack, SmoothedTrackCoversTheRecordingAt120PerSecond) {
    const std::vector<Sample> raw{{0, 0, 0}, {0.5, 100, 0}};
    const auto track = smoothSamples<Sample>(raw, 10, 0.5);
    ASSERT_EQ(track.size(), 1202u);
    EXPECT_DOUBLE_EQ(track.back().t, 1201 / 120.0);
    double previous = 0;
    for (const Sample& s : track) {
        EXPECT_LE(s.x, 100) << "a critically damped spring from rest never overshoots";
        EXPECT_GE(s.x, previous - 1e-12) << "and moves one way";
        previous = s.x;
    }
    EXPECT_NEAR(track.back().x, 100, 1e-6);
    EXPECT_EQ(track[59].x, 0) << "the target is the latest sample, not an interpolation";
    EXPECT_GT(track[60].x, 0);
}

TEST(PointerTrack, SpringStepMatchesTheClosedForm) {
    // From rest at 0 toward a step to 1 at time 0, a critically damped spring is at
    // 1 − (1 + ω t) e^(−ω t).
    for (double smoothing : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(testing::Message() << "smoothing " << smoothing);
        const double omega = 30 - 24 * std::min(smoothing, 1.0);
        const auto track =
            smoothSamples<Sample>(std::vector<Sample>{{-1, 0, 0}, {0, 1, 0}}, 1, smoothing);
        for (size_t i : {size_t(1), size_t(12), size_t(60)}) {
            const double t = (i + 1) / 120.0;  // step i ends (i + 1) steps after the jump
            EXPECT_NEAR(track[i].x, 1 - (1 + omega * t) * std::exp(-omega * t), 1e-9) << i;
        }
    }
    EXPECT_NEAR(std::exp(-18.0 / 120), 0.8607, 1e-4) << "smoothing 0.5: ω 18";
}

TEST(PointerTrack, LowSmoothingKeepsTheRawTrack) {
    const std::vector<Sample> raw{{0.1, 5, 6}, {0.3, 7, 8}};
    const auto track = smoothSamples<Sample>(raw, 10, 0.01);
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[1].x, 7);
    EXPECT_TRUE(smoothSamples<Sample>(std::vector<Sample>{}, 10, 0.5).empty());
}

TEST(PointerTrack, PositionInterpolatesBetweenSamples) {
    const std::vector<Sample> raw{{1, 10, 20}, {2, 30, 40}, {2, 50, 60}};
    struct Case {
        double t, x, y;
    };
    for (const Case& c : {Case{0, 10, 20}, Case{1.5, 20, 30}, Case{2, 50, 60}, Case{9, 50, 60}}) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        const auto p = pointerPosition<Sample>(raw, c.t);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->x, c.x, 1e-9);
        EXPECT_NEAR(p->y, c.y, 1e-9);
    }
    EXPECT_FALSE(pointerPosition<Sample>(std::vector<Sample>{}, 1));
}

}  // namespace
}  // namespace vm
