#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "timeline/camera_timeline.h"

namespace vm {
namespace {

constexpr double kHz = 120;

EventsFile recording(double duration, std::int64_t width = 1920, std::int64_t height = 1080) {
    EventsFile events;
    events.meta.pixelWidth = width;
    events.meta.pixelHeight = height;
    events.meta.duration = duration;
    return events;
}

EventsFile withClicks(double duration, std::vector<double> times) {
    auto events = recording(duration);
    for (double t : times)
        events.clicks.push_back({t, 100, 100});
    return events;
}

// A pointer sampled 120 times a second that rests on the start of each gesture and draws it
// from `start` over `seconds`: `turns` full turns of radius r around (cx, cy), drifting by
// `drift` pixels to the right over the gesture.
struct Gesture {
    double start;
    double seconds = 1.5;
    double turns = 1;
    double r = 108;
    double cx = 960;
    double cy = 540;
    double drift = 0;
};

std::vector<MouseSample> track(double duration, const std::vector<Gesture>& gestures) {
    std::vector<MouseSample> samples;
    const auto count = static_cast<std::size_t>(duration * kHz);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kHz;
        const Gesture* g = &gestures.front();
        for (const auto& candidate : gestures) {
            if (candidate.start <= t)
                g = &candidate;
        }
        const double u = std::clamp((t - g->start) / g->seconds, 0.0, 1.0);
        const double angle = 2 * std::numbers::pi * g->turns * u;
        samples.push_back(
            {t, g->cx + g->r * std::cos(angle) + g->drift * u, g->cy + g->r * std::sin(angle)});
    }
    return samples;
}

EventsFile circling(double duration, const std::vector<Gesture>& gestures) {
    auto events = recording(duration);
    events.samples = track(duration, gestures);
    return events;
}

TEST(AutomaticZooms, ClickClustersBecomeZooms) {
    struct Case {
        const char* name;
        std::vector<double> clicks;
        std::vector<std::pair<double, double>> zooms;
    };
    const Case cases[] = {
        {"one click", {5}, {{4.65, 6.7}}},
        {"clicks a second apart", {1, 2, 3}, {{0.65, 4.7}}},
        {"a gap of exactly the cluster gap splits", {1, 3.4}, {{0.65, 2.7}, {3.05, 5.1}}},
        {"a gap just below it joins", {1, 3.39}, {{0.65, 5.09}}},
        {"the start stops at 0", {0.1}, {{0, 1.8}}},
        {"the end stops at the duration", {9.5}, {{9.15, 10}}},
        {"out of order", {7, 1, 1.5}, {{0.65, 3.2}, {6.65, 8.7}}},
        {"past the end: kept with its end before its start", {10.5}, {{10.15, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zooms = CameraTimeline::autoSegments(withClicks(10, c.clicks), ZoomSettings{});
        ASSERT_EQ(zooms.size(), c.zooms.size());
        for (std::size_t i = 0; i < zooms.size(); ++i) {
            EXPECT_NEAR(zooms[i].start, c.zooms[i].first, 1e-12);
            EXPECT_NEAR(zooms[i].end, c.zooms[i].second, 1e-12);
            EXPECT_EQ(zooms[i].scale, 1.8);
            EXPECT_FALSE(zooms[i].targetX.has_value());
            EXPECT_FALSE(zooms[i].targetY.has_value());
        }
    }
}

TEST(AutomaticZooms, ClickZoomsFollowTheSettings) {
    ZoomSettings settings{true, 2.5, 1, 0.5, 1};
    auto zooms = CameraTimeline::autoSegments(withClicks(20, {2, 2.9, 4, 10}), settings);
    ASSERT_EQ(zooms.size(), 3u);
    EXPECT_EQ(zooms[0].scale, 2.5);
    EXPECT_NEAR(zooms[0].start, 1, 1e-12);
    EXPECT_NEAR(zooms[0].end, 3.4, 1e-12);
    EXPECT_NE(zooms[0].id, zooms[1].id);
    settings.enabled = false;
    EXPECT_TRUE(CameraTimeline::autoSegments(withClicks(20, {2, 3}), settings).empty());
    EXPECT_TRUE(CameraTimeline::autoSegments(withClicks(20, {}), ZoomSettings{}).empty());
}

TEST(AutomaticZooms, OneCircleGivesOneZoomOnItsCentre) {
    auto zooms = CameraTimeline::detectCircleZooms(circling(20, {{5}}), 1.6, 2.2);
    ASSERT_EQ(zooms.size(), 1u);
    const auto& z = zooms[0];
    // The winning window may begin with resting points before the gesture.
    EXPECT_GE(z.start, 5 - 0.4);
    EXPECT_LE(z.start, 5.1);
    EXPECT_NEAR(std::fmod(z.start + 1e-9, 0.05), 0, 1e-6) << "starts lie six samples apart";
    EXPECT_GE(z.end - 1.6, 6.5 - 0.15);  // ends holdAfter after the window's last point
    EXPECT_LE(z.end - 1.6, z.start + 1.8);
    EXPECT_EQ(z.scale, 2.2);
    ASSERT_TRUE(z.targetX && z.targetY);
    EXPECT_NEAR(*z.targetX, 960, 30);  // resting points in the window pull the centroid
    EXPECT_NEAR(*z.targetY, 540, 30);
}

TEST(AutomaticZooms, ACircleNearTheEndIsHeldOnlyToTheEnd) {
    auto zooms = CameraTimeline::detectCircleZooms(circling(7, {{5}}), 1.6, 2.2);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].end, 7);
}

TEST(AutomaticZooms, OneCircleGivesOneZoomWhereverItLies) {
    // The pointer circles for 1.2 s: one and a half turns hold one circle, two turns two
    // circles one after the other. Where the recording's end shortens the hold (or comes
    // before the circle's last point, as when the log runs on past the movie), the search
    // must still resume after the circle rather than find it again from the next point.
    struct Case {
        const char* name;
        double start;
        double turns;
        double duration;  // of the recording; the log always covers 10 s
        std::size_t zooms;
        bool endsWithTheRecording;
    };
    const Case cases[] = {
        {"at the start", 0.1, 1.5, 10, 1, false},
        {"in the middle", 3.0, 1.5, 10, 1, false},
        {"at the end, the hold cut short", 8.2, 1.5, 10, 1, true},
        {"ending with the recording", 8.8, 1.5, 10, 1, true},
        {"the recording ends inside the circle", 8.2, 1.5, 9.3, 1, true},
        {"two turns in the middle", 3.0, 2, 10, 2, false},
        {"two turns at the end", 8.2, 2, 10, 2, true},
        {"two turns, the recording ending inside them", 8.2, 2, 9.3, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = circling(10, {{c.start, 1.2, c.turns}});
        events.meta.duration = c.duration;
        const auto zooms = CameraTimeline::detectCircleZooms(events, 1.6, 2.2);
        ASSERT_EQ(zooms.size(), c.zooms);
        for (const auto& zoom : zooms) {
            // A winning window may begin with resting points before the gesture.
            EXPECT_GE(zoom.start, c.start - 1.2);
            EXPECT_LE(zoom.start, c.start + 1.2);
            EXPECT_EQ(zoom.end == c.duration, c.endsWithTheRecording);
            EXPECT_NEAR(*zoom.targetX, 960, 80);
            EXPECT_NEAR(*zoom.targetY, 540, 30);
        }
        if (zooms.size() == 2) {
            EXPECT_GT(zooms[1].start, zooms[0].start + 0.3);
        }
    }
}

TEST(AutomaticZooms, CrowdedSamplesKeepTheCircleSearchSmall) {
    // Samples crowded into one instant fit every window into 1.8 s; the search must stay
    // within the points a gesture holds at the tracker's rate however many there are
    // (unbounded, the first two rows examine over 180 million points; for scale, the
    // recorded ten-minute track of the last row examines about 350,000).
    const auto line = [](EventsFile& events, std::size_t count, double t) {
        for (std::size_t i = 0; i < count; ++i)
            events.samples.push_back({t, 100.0 + static_cast<double>(i % 700), 300});
    };
    struct Case {
        const char* name;
        std::size_t crowded;
        bool recordedAround;  // a recorded ten-minute track with a circle at 100 s
    };
    const Case cases[] = {
        {"3000 samples at one instant", 3000, false},
        {"a million samples at one instant", 1'000'000, false},
        {"3000 samples at one instant inside a recorded track", 3000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = c.recordedAround ? circling(600, {{100}}) : recording(10);
        line(events, c.crowded, 5);
        std::stable_sort(events.samples.begin(), events.samples.end(),
                         [](const MouseSample& a, const MouseSample& b) { return a.t < b.t; });
        CameraTimeline::CircleSearchWork work;
        const auto zooms = CameraTimeline::detectCircleZooms(events, 1.6, 2.2, &work);
        EXPECT_LE(work.points, 6'000'000u) << work.windows << " windows";
        EXPECT_EQ(zooms.size(), c.recordedAround ? 1u : 0u);
    }
}

TEST(AutomaticZooms, GesturesThatAreNoCircleGiveNoZoom) {
    struct Case {
        const char* name;
        Gesture gesture;
        std::size_t zooms;
    };
    const Case cases[] = {
        {"a full circle", {5}, 1},
        {"an arc of 300 degrees", {5, 1.25, 300.0 / 360}, 0},
        {"an arc of 340 degrees that closes", {5, 1.42, 340.0 / 360}, 1},
        {"radius 0.3 of the shorter side", {5, 1.5, 1, 0.3 * 1080}, 0},
        {"radius 0.27 of the shorter side", {5, 1.5, 1, 0.27 * 1080}, 1},
        {"radius 0.015 of the shorter side", {5, 1.5, 1, 0.015 * 1080}, 0},
        {"radius 0.03 of the shorter side", {5, 1.5, 1, 0.03 * 1080}, 1},
        {"a loop that does not come back", {5, 1.5, 1, 108, 960, 540, 200}, 0},
        {"a circle too slow for 1.8 s", {5, 2.5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto zooms = CameraTimeline::detectCircleZooms(circling(12, {c.gesture}), 1.6, 2.2);
        EXPECT_EQ(zooms.size(), c.zooms);
    }
}

TEST(AutomaticZooms, TwoCirclesGiveTwoZooms) {
    auto zooms =
        CameraTimeline::detectCircleZooms(circling(20, {{5}, {8, 1.5, 1, 80, 400, 300}}), 1.6, 2.2);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_LT(zooms[0].start, zooms[1].start);
    EXPECT_NEAR(zooms[1].start, 8, 0.3);
    EXPECT_NEAR(*zooms[1].targetX, 400, 30);
    EXPECT_NEAR(*zooms[1].targetY, 300, 30);
}

TEST(AutomaticZooms, CircleSearchNeedsMoreThanFourteenSamples) {
    // Thirteen samples a twelfth of a turn apart close one circle; a fifteenth sample is
    // needed before the search runs at all.
    auto events = recording(1);
    for (int i = 0; i < 15; ++i) {
        const double angle = 2 * std::numbers::pi * std::min(i, 12) / 12;
        events.samples.push_back(
            {i / kHz, 960 + 100 * std::cos(angle), 540 + 100 * std::sin(angle)});
    }
    EXPECT_EQ(CameraTimeline::detectCircleZooms(events, 1.6, 2.2).size(), 1u);
    events.samples.pop_back();
    EXPECT_TRUE(CameraTimeline::detectCircleZooms(events, 1.6, 2.2).empty());
}

TEST(AutomaticZooms, LongTracksAreThinnedBeforeTheSearch) {
    // 6500 samples: every third is used, so circles start on every eighteenth sample (0.15 s).
    auto zooms = CameraTimeline::detectCircleZooms(circling(6500 / kHz, {{20.02}}), 1.6, 2.2);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_NEAR(std::remainder(zooms[0].start, 0.15), 0, 1e-6) << zooms[0].start;
}

TEST(AutomaticZooms, RecordingsLongerThanElevenMinutesStillGetCircleZooms) {
    // Twenty minutes at 120 samples a second; the circle's phase against the search grid
    // varies, and it is found every time.
    for (double start : {900.0, 900.13, 900.37, 900.61}) {
        SCOPED_TRACE(start);
        auto zooms = CameraTimeline::detectCircleZooms(circling(1200, {{start}}), 1.6, 2.2);
        ASSERT_EQ(zooms.size(), 1u);
        EXPECT_GE(zooms[0].start, start - 0.4);
        EXPECT_LE(zooms[0].start, start + 0.1);
        EXPECT_NEAR(*zooms[0].targetX, 960, 30);
        EXPECT_NEAR(*zooms[0].targetY, 540, 30);
    }
}

TEST(AutomaticZooms, InitialZoomsPutCircleZoomsFirstAndDropOverlappingClickZooms) {
    // A circle from 5 s (zoom about 5 ... 8.1) and clicks at 2, 8.3 and 15.
    auto events = circling(20, {{5}});
    for (double t : {2.0, 8.3, 15.0})
        events.clicks.push_back({t, 100, 100});
    auto zooms = CameraTimeline::initialZoomSegments(events, ZoomSettings{});
    ASSERT_EQ(zooms.size(), 3u);
    EXPECT_NEAR(zooms[0].start, 1.65, 1e-12);   // the click at 2 overlaps nothing
    EXPECT_TRUE(zooms[1].targetX.has_value());  // the circle
    EXPECT_EQ(zooms[1].scale, 2.2);
    EXPECT_NEAR(zooms[2].start, 14.65, 1e-12);  // the click at 8.3 overlapped the circle
    for (std::size_t i = 1; i < zooms.size(); ++i)
        EXPECT_LE(zooms[i - 1].start, zooms[i].start);

    auto off = ZoomSettings{};
    off.enabled = false;
    EXPECT_TRUE(CameraTimeline::initialZoomSegments(events, off).empty());
}

TEST(AutomaticZooms, InitialZoomsKeepAClickZoomThatOnlyTouchesACircle) {
    auto events = circling(20, {{5}});
    const auto circle = CameraTimeline::detectCircleZooms(events, 1.6, 2.2).at(0);
    struct Case {
        const char* name;
        double click;  // its zoom runs click - 0.35 ... click + 1.7
        bool kept;
    };
    const Case cases[] = {
        {"ends where the circle starts", circle.start - 1.7, true},
        {"ends just after the circle starts", circle.start - 1.7 + 0.01, false},
        {"starts where the circle ends", circle.end + 0.35, true},
        {"starts just before the circle ends", circle.end + 0.35 - 0.01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto withClick = events;
        withClick.clicks = {{c.click, 0, 0}};
        auto zooms = CameraTimeline::initialZoomSegments(withClick, ZoomSettings{});
        EXPECT_EQ(zooms.size(), c.kept ? 2u : 1u);
    }
}

}  // namespace
}  // namespace vm
