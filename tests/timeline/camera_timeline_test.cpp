#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "timeline/camera_timeline.h"
#include "timeline/clip_map.h"

namespace vm {
namespace {

constexpr double kW = 1000;
constexpr double kH = 500;

EventsFile recording(double duration, std::vector<MouseSample> samples = {}, double width = kW,
                     double height = kH) {
    EventsFile events;
    events.meta.pixelWidth = static_cast<std::int64_t>(width);
    events.meta.pixelHeight = static_cast<std::int64_t>(height);
    events.meta.duration = duration;
    events.samples = std::move(samples);
    return events;
}

ZoomSegment zoom(double start, double end, double scale, std::optional<double> x = {},
                 std::optional<double> y = {}) {
    return {Uuid::random(), start, end, scale, x, y};
}

KeptRange range(double start, double end, std::optional<double> speed = {}) {
    return {Uuid::random(), start, end, speed};
}

// One critically damped step of the zoom spring from rest at log scale 0 towards a ramped
// log scale r, over one grid step: the first zoomed frame of a path.
double firstStepScale(double r) {
    const double dt = 1.0 / 60;
    const double e = -r;
    const double q = 8 * e * dt;
    return std::exp((e + q) * std::exp(-8 * dt) + r);
}

TEST(CameraTimeline, FirstZoomedFramesMatchTheStepsComputedByHand) {
    // A zoom 1...5 s at scale 2 over a recording without pointer samples: the member starts
    // at 0.75 s (lead time 0.25), so frame 45 (0.75 s) is still at rest and frame 46 takes
    // the first step. The ramp moves at the zoom speed, 1.2 per second, since the pan point
    // is the centre and 1.2 beats ln 2 / (0.6 x 4.25).
    CameraTimeline path(recording(10), {zoom(1, 5, 2)}, std::nullopt);
    ASSERT_EQ(path.frames().size(), 602u);
    EXPECT_EQ(path.frames()[0], (CameraFrame{1, 500, 250}));
    EXPECT_EQ(path.frames()[45], (CameraFrame{1, 500, 250}));
    const CameraFrame first = path.frames()[46];
    EXPECT_NEAR(first.scale, firstStepScale(1.2 / 60), 1e-12);
    EXPECT_NEAR(first.cx, 500, 1e-9);
    EXPECT_NEAR(first.cy, 250, 1e-9);
}

TEST(CameraTimeline, AZoomAtTheRightEdgeRampsSlowerAndEndsAtTheEdge) {
    // Pinned at the right edge: the pan point snaps to x = 1, the farthest corner lies
    // hypot(1, 0.25) away, so the zoom speed drops by sqrt(halfDiag / far).
    CameraTimeline path(recording(10), {zoom(1, 5, 2, 1000.0, 250.0)}, std::nullopt);
    const double halfDiag = std::hypot(0.5, 0.25);
    const double rate = 1.2 * std::sqrt(halfDiag / std::hypot(1.0, 0.25));
    const CameraFrame first = path.frames()[46];
    EXPECT_NEAR(first.scale, firstStepScale(rate / 60), 1e-12);
    for (std::size_t k = 46; k < 400; ++k) {
        const CameraFrame& f = path.frames()[k];
        SCOPED_TRACE(k);
        EXPECT_NEAR(f.cx + kW / f.scale / 2, kW, 1e-9);  // the visible window ends at the edge
        EXPECT_NEAR(f.cy, 250, 1e-9);
    }
}

TEST(CameraTimeline, UnusableZoomsGiveOneCentredFrame) {
    struct Case {
        const char* name;
        std::vector<ZoomSegment> zooms;
        std::optional<std::vector<KeptRange>> ranges;
    };
    const Case cases[] = {
        {"no zooms", {}, std::nullopt},
        {"scale 1.001", {zoom(1, 5, 1.001)}, std::nullopt},
        {"end at start", {zoom(3, 3, 2)}, std::nullopt},
        {"end before start", {zoom(4, 3, 2)}, std::nullopt},
        {"inside a cut", {zoom(3, 5, 2)}, std::vector<KeptRange>{range(0, 2), range(6, 10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraTimeline path(recording(10), c.zooms, c.ranges);
        ASSERT_EQ(path.frames().size(), 1u);
        for (double t : {-1.0, 0.0, 3.3, 4.0, 100.0})
            EXPECT_EQ(path.camera(t), (CameraFrame{1, 500, 250}));
    }
    // A scale just above the limit zooms.
    EXPECT_GT(CameraTimeline(recording(10), {zoom(1, 5, 1.0011)}, std::nullopt).frames().size(),
              1u);
}

TEST(CameraTimeline, GridHasAFrameForEverySixtiethOfASecondPlusTwo) {
    struct Case {
        double duration;
        std::size_t frames;
    };
    const Case cases[] = {{10, 602}, {0, 8}, {0.05, 8}, {1.5, 92}, {600, 36002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(
            CameraTimeline(recording(c.duration), {zoom(0, 1, 2)}, std::nullopt).frames().size(),
            c.frames);
    }
}

TEST(CameraTimeline, LookupInterpolatesBetweenGridFrames) {
    CameraTimeline path(recording(2), {zoom(0, 2, 2)}, std::nullopt);
    const auto& frames = path.frames();
    auto mid = [](const CameraFrame& a, const CameraFrame& b) {
        return CameraFrame{(a.scale + b.scale) / 2, (a.cx + b.cx) / 2, (a.cy + b.cy) / 2};
    };
    EXPECT_EQ(path.camera(-1), frames.front());
    EXPECT_EQ(path.camera(std::nan("")), frames.front());
    const CameraFrame half = path.camera(30.5 / 60);
    const CameraFrame expected = mid(frames[30], frames[31]);
    EXPECT_NEAR(half.scale, expected.scale, 1e-12);
    EXPECT_NEAR(half.cx, expected.cx, 1e-9);
    EXPECT_EQ(path.camera(1.0 / 120).scale, (frames[0].scale + frames[1].scale) / 2);
    EXPECT_EQ(path.camera(1e9), frames.back());
    EXPECT_EQ(path.camera(std::numeric_limits<double>::infinity()), frames.back());
    EXPECT_EQ(path.camera(frames.size() / 60.0), frames.back());
}

TEST(CameraTimeline, TheLeadTimeStopsAtTheKeptStretchHoldingTheZoom) {
    // A zoom 5.1...8 s after a cut from 2 to 5 begins its ramp where its stretch begins in the
    // output (2 s), not 0.25 s earlier inside the previous clip; with touching clips the
    // stretch reaches back to 0 and the lead time applies.
    struct Case {
        const char* name;
        std::vector<KeptRange> ranges;
        bool zoomedBeforeTheCut;
    };
    const Case cases[] = {
        {"after a cut", {range(0, 2), range(5, 10)}, false},
        {"touching clips", {range(0, 2), range(2.0005, 10)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = c.ranges[1].start + 0.1;
        CameraTimeline path(recording(10), {zoom(start, 8, 2)}, c.ranges);
        const double beforeCut = path.camera(2).scale;
        if (c.zoomedBeforeTheCut) {
            EXPECT_GT(beforeCut, 1);
        } else {
            EXPECT_EQ(beforeCut, 1);
            EXPECT_EQ(path.camera(5).scale, 1);
            EXPECT_GT(path.camera(5 + 2.0 / 60).scale, 1);
        }
    }
}

TEST(CameraTimeline, WithoutKeptRangesAZoomMayBeginBeforeOutputZero) {
    // The pointer rests at x = 600 for the first frame and at 700 afterwards, within the dead
    // zone. Without kept ranges the zoom at 0.1 s is already active at frame 0 and keeps the
    // aim it took there; with kept ranges starting at 0 it begins at frame 1 and aims at 700.
    std::vector<MouseSample> samples{{0, 600, 250}, {1.0 / 60, 700, 250}, {10, 700, 250}};
    CameraTimeline free(recording(10, samples), {zoom(0.1, 5, 2)}, std::nullopt);
    CameraTimeline kept(recording(10, samples), {zoom(0.1, 5, 2)},
                        std::vector<KeptRange>{range(0, 10)});
    EXPECT_NEAR(free.camera(3).scale, 2, 1e-3);
    EXPECT_NEAR(free.camera(3).cx, 600, 0.5);
    EXPECT_NEAR(kept.camera(3).cx, 700, 0.5);
}

TEST(CameraTimeline, AZoomReachesItsScaleInTimeAndReturnsSmoothly) {
    CameraTimeline path(recording(12), {zoom(2, 7, 2)}, std::nullopt);
    const auto& frames = path.frames();
    // The member runs 1.75 ... 7 s: the ramp is done by 1.75 + 0.6 x 5.25; the spring follows.
    EXPECT_GT(path.camera(1.75 + 0.6 * 5.25 + 0.75).scale, 1.97);
    EXPECT_LT(path.camera(7 + 2.5).scale, 1.01);
    EXPECT_NEAR(frames.back().scale, 1, 1e-6);
    for (std::size_t k = 1; k < frames.size(); ++k) {
        ASSERT_GE(frames[k].scale, 1);
        // Smooth: no step larger than the spring allows at this speed.
        ASSERT_LT(std::abs(frames[k].scale - frames[k - 1].scale), 0.05) << k;
    }
}

TEST(CameraTimeline, ZoomsCloserThanTheGroupGapStayZoomedInBetween) {
    struct Case {
        double secondStart;  // the first zoom is 1...4 s; the second member starts 0.25 s earlier
        bool stays;
    };
    const Case cases[] = {{6.25, true}, {6.74, true}, {6.76, false}, {7.25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondStart);
        CameraTimeline path(recording(14),
                            {zoom(1, 4, 2), zoom(c.secondStart, c.secondStart + 3, 2)},
                            std::nullopt);
        double lowest = 2;
        for (double t = 4; t < c.secondStart; t += 1.0 / 60)
            lowest = std::min(lowest, path.camera(t).scale);
        if (c.stays) {
            EXPECT_GT(lowest, 1.95);
        } else {
            EXPECT_LT(lowest, 1.6);
        }
    }
}

TEST(CameraTimeline, APauseInsideAGroupHoldsTheScaleOfTheZoomThatEndedLast) {
    struct Case {
        const char* name;
        std::vector<ZoomSegment> zooms;
        double held;
    };
    const Case cases[] = {
        {"one before the pause", {zoom(1, 4, 1.5), zoom(6.25, 9, 2.5)}, 1.5},
        {"the later end wins over the larger scale",
         {zoom(1, 4, 1.5), zoom(2, 3, 2.5), zoom(6.25, 9, 2.5)},
         1.5},
        {"the later end wins over the later start",
         {zoom(1, 4, 2.5), zoom(2, 3, 1.5), zoom(6.25, 9, 1.2)},
         2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraTimeline path(recording(12), c.zooms, std::nullopt);
        EXPECT_NEAR(path.camera(5.9).scale, c.held, 0.02);
    }
}

TEST(CameraTimeline, OverlappingZoomsTakeTheLargestScaleAndTheLaterAim) {
    CameraTimeline path(recording(14),
                        {zoom(1, 11, 1.5, 200.0, 250.0), zoom(2, 7, 2.5, 800.0, 250.0)},
                        std::nullopt);
    const CameraFrame during = path.camera(6);
    EXPECT_NEAR(during.scale, 2.5, 0.02);
    EXPECT_NEAR(during.cx + kW / during.scale / 2, kW, 0.01);  // aimed at 800: held at the edge
    // After the later zoom ends, the remaining one steers again: scale 1.5 at the left edge.
    const CameraFrame after = path.camera(10.5);
    EXPECT_NEAR(after.scale, 1.5, 0.02);
    EXPECT_NEAR(after.cx - kW / after.scale / 2, 0, 0.5);
}

TEST(CameraTimeline, APinnedFocusNeedsBothCoordinates) {
    std::vector<MouseSample> still{{0, 300, 250}, {10, 300, 250}};
    struct Case {
        const char* name;
        ZoomSegment zoom;
        double cx;
    };
    const Case cases[] = {
        {"both pinned", zoom(1, 8, 2, 800.0, 250.0), 750},  // 800 clamps to the right edge
        {"both pinned inside", zoom(1, 8, 2, 600.0, 250.0), 600},
        {"only x follows the pointer", zoom(1, 8, 2, 800.0), 300},
        {"only y follows the pointer", zoom(1, 8, 2, std::nullopt, 100.0), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraTimeline path(recording(10, still), {c.zoom}, std::nullopt);
        EXPECT_NEAR(path.camera(6).cx, c.cx, 0.01);
    }
}

TEST(CameraTimeline, ThePointerSteersOnlyOutsideTheDeadZone) {
    // Zoomed to 2 from 1 s, visible width 500, dead zone 120 px. The pointer starts at 500
    // and moves right at 4 s; the aim trails it by 120 px once it leaves the dead zone.
    struct Case {
        double pointer;
        double cx;
    };
    const Case cases[] = {{500, 500}, {610, 500}, {619, 500}, {700, 580}, {820, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        std::vector<MouseSample> samples{
            {0, 500, 250}, {4, 500, 250}, {4.5, c.pointer, 250}, {20, c.pointer, 250}};
        CameraTimeline path(recording(20, samples), {zoom(1, 15, 2)}, std::nullopt);
        EXPECT_NEAR(path.camera(10).cx, c.cx, 0.05);
    }
}

TEST(CameraTimeline, ACutFreezesTheCamera) {
    std::vector<MouseSample> samples;
    for (int i = 0; i <= 1200; ++i)
        samples.push_back({i / 120.0, 200 + 600 * std::sin(i / 90.0) * 0.5 + 300, 250});
    CameraTimeline path(recording(10, samples), {zoom(1, 9, 2)},
                        std::vector<KeptRange>{range(0, 3), range(6, 10)});
    const auto& frames = path.frames();
    for (std::size_t k = 181; k <= 360; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frames[k], frames[180]);
    }
    EXPECT_NE(frames[362].scale, frames[180].scale);
}

TEST(CameraTimeline, AFasterClipMovesTheCameraFasterPerSourceSecond) {
    // The same zoom in output time, once over a clip at speed 1 and once at speed 2: the
    // camera at equal output moments agrees (up to the finer grid steps of the faster clip).
    CameraTimeline normal(recording(20), {zoom(2, 12, 2)}, std::vector<KeptRange>{range(0, 20)});
    CameraTimeline fast(recording(40), {zoom(4, 24, 2)}, std::vector<KeptRange>{range(0, 40, 2)});
    for (double out : {1.5, 1.8, 2.0, 2.5, 4.0, 12.5, 13.0}) {
        SCOPED_TRACE(out);
        EXPECT_NEAR(fast.camera(out * 2).scale, normal.camera(out).scale, 0.01);
    }
    EXPECT_GT(fast.camera(2 * 2.5).scale, 1.5);
}

TEST(CameraTimeline, ADamagedDurationCannotExhaustMemory) {
    // The grid stops after a day; lookups past it give the last frame.
    CameraTimeline path(recording(1e12), {zoom(1, 5, 2)}, std::nullopt);
    EXPECT_EQ(path.frames().size(), 86400u * 60 + 2);
    EXPECT_EQ(path.camera(1e11), path.frames().back());
}

TEST(CameraTimeline, ARecordingWithoutAPictureSizeGetsOneFrame) {
    CameraTimeline path(recording(10, {}, 0, 0), {zoom(1, 5, 2)}, std::nullopt);
    EXPECT_EQ(path.frames().size(), 1u);
    EXPECT_EQ(path.camera(3).scale, 1);
}

// Properties over generated recordings: pointer tracks that wander and jump to the edges,
// zooms with and without pinned focus (some outside the picture), and kept ranges with cuts
// and speeds.
struct Generated {
    EventsFile events;
    std::vector<ZoomSegment> zooms;
    std::optional<std::vector<KeptRange>> ranges;
};

Generated generate(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    Generated g;
    const double width = 320 + std::floor(unit(rng) * 3000);
    const double height = 200 + std::floor(unit(rng) * 2000);
    const double duration = 5 + unit(rng) * 60;
    std::vector<MouseSample> samples;
    double x = width / 2;
    double y = height / 2;
    for (double t = 0; t <= duration; t += 1.0 / 120) {
        if (unit(rng) < 0.002) {
            x = unit(rng) < 0.5 ? 0 : width;
            y = unit(rng) * height;
        }
        x = std::clamp(x + (unit(rng) - 0.5) * 30, 0.0, width);
        y = std::clamp(y + (unit(rng) - 0.5) * 30, 0.0, height);
        samples.push_back({t, x, y});
    }
    g.events = recording(duration, samples, width, height);
    const int count = static_cast<int>(unit(rng) * 12);
    for (int i = 0; i < count; ++i) {
        const double start = unit(rng) * duration;
        const double scale = 1 + unit(rng) * 3;
        if (unit(rng) < 0.3) {
            g.zooms.push_back(zoom(start, start + unit(rng) * 6, scale,
                                   (unit(rng) * 1.4 - 0.2) * width,
                                   (unit(rng) * 1.4 - 0.2) * height));
        } else {
            g.zooms.push_back(zoom(start, start + unit(rng) * 6, scale));
        }
    }
    if (unit(rng) < 0.7) {
        std::vector<KeptRange> ranges;
        for (double t = unit(rng) * 2; t < duration;) {
            const double end = t + 0.2 + unit(rng) * 8;
            std::optional<double> speed;
            if (unit(rng) < 0.3)
                speed = 0.25 + unit(rng) * 3.75;
            ranges.push_back(range(t, std::min(end, duration), speed));
            t = end + (unit(rng) < 0.5 ? 0 : unit(rng) * 3);
        }
        g.ranges = ranges;
    }
    return g;
}

TEST(CameraTimeline, GeneratedPathsStayInsideThePictureAndFreezeAcrossCuts) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        auto g = generate(rng);
        CameraTimeline path(g.events, g.zooms, g.ranges);
        const double w = path.width();
        const double h = path.height();
        std::optional<ClipMap> map;
        if (g.ranges && !g.ranges->empty())
            map.emplace(*g.ranges, g.events.meta.duration);
        auto out = [&](double s) { return map ? map->collapsedOutputTime(s) : s; };
        const auto& frames = path.frames();
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const CameraFrame& f = frames[k];
            ASSERT_TRUE(std::isfinite(f.scale) && std::isfinite(f.cx) && std::isfinite(f.cy)) << k;
            ASSERT_GE(f.scale, 1) << k;
            const double halfW = w / f.scale / 2;
            const double halfH = h / f.scale / 2;
            ASSERT_GE(f.cx - halfW, -1e-6) << k;
            ASSERT_LE(f.cx + halfW, w + 1e-6) << k;
            ASSERT_GE(f.cy - halfH, -1e-6) << k;
            ASSERT_LE(f.cy + halfH, h + 1e-6) << k;
            if (k > 0 && out(k / 60.0) == out((k - 1) / 60.0)) {
                // A step of zero output time moves nothing; only the pan snap of a camera at
                // practically scale 1 may shift the centre, by at most 0.05 % of the size.
                ASSERT_EQ(f.scale, frames[k - 1].scale) << k;
                ASSERT_NEAR(f.cx, frames[k - 1].cx, w * 0.0005 + 1e-9) << k;
                ASSERT_NEAR(f.cy, frames[k - 1].cy, h * 0.0005 + 1e-9) << k;
            }
        }
        for (double t : {-3.0, 0.0, 0.7, g.events.meta.duration / 2, g.events.meta.duration + 5}) {
            const CameraFrame f = path.camera(t);
            EXPECT_GE(f.scale, 1);
            EXPECT_GE(f.cx - w / f.scale / 2, -1e-6);
            EXPECT_LE(f.cx + w / f.scale / 2, w + 1e-6);
        }
    }
}

TEST(CameraTimeline, GeneratedPinnedZoomsReachTheirScaleWithinTheirSpan) {
    // Isolated zooms (output gaps of 4 s, longer than the group gap) pinned inside the
    // picture, over random clips: each reaches its scale by 60 % of its member's output span
    // plus the spring's settling, whatever the pointer does.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        auto g = generate(rng);
        g.ranges.reset();
        std::vector<KeptRange> ranges;
        for (double t = 0; t < g.events.meta.duration;) {
            const double end = t + 2 + unit(rng) * 6;
            ranges.push_back(range(
                t, std::min(end, g.events.meta.duration),
                unit(rng) < 0.3 ? std::optional<double>(0.5 + unit(rng) * 1.5) : std::nullopt));
            t = end + unit(rng) * 2;
        }
        const ClipMap map(ranges, g.events.meta.duration);
        const double w = static_cast<double>(g.events.meta.pixelWidth);
        const double h = static_cast<double>(g.events.meta.pixelHeight);
        struct Planned {
            double outStart, outEnd, scale;
        };
        std::vector<Planned> planned;
        std::vector<ZoomSegment> zooms;
        for (double o = 0.5; o + 3.5 < map.outputDuration(); o += 3.5 + 4 + unit(rng) * 3) {
            const double scale = 1.2 + unit(rng) * 2.5;
            const double length = 3.5 + unit(rng) * 3;
            const double end = std::min(o + length, map.outputDuration());
            if (end - o < 3.5)
                break;
            planned.push_back({o, end, scale});
            zooms.push_back(
                zoom(map.sourceTime(o), map.sourceTime(end), scale, unit(rng) * w, unit(rng) * h));
            o = end - 3.5;
        }
        CameraTimeline path(g.events, zooms, ranges);
        for (const auto& p : planned) {
            // The member may start up to the lead time earlier; the ramp needs at most 60 % of
            // the member's span, and the spring settles to within 3 % in about 0.6 s.
            const double memberSpan = p.outEnd - p.outStart + 0.25;
            const double check = p.outStart - 0.25 + 0.6 * memberSpan + 0.6;
            if (check > p.outEnd)
                continue;
            EXPECT_GT(path.camera(map.sourceTime(check)).scale, p.scale * 0.97)
                << "zoom at output " << p.outStart << " to " << p.outEnd;
        }
    }
}

}  // namespace
}  // namespace vm
