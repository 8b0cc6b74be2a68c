#include <gtest/gtest.h>

#include "media/composition.h"

namespace vm::media {
namespace {

const SourceTrack kScreen{"/recordings/a/capture.mov", 0};
const SourceTrack kOther{"/recordings/a/camera.mov", 0};

TEST(CompositionTest, InsertsAppendFillGapsAndShiftLaterMaterial) {
    Composition c;
    int32_t v = c.addTrack(TrackKind::video);
    ASSERT_TRUE(c.insertRange(v, kScreen, {600, 1200}, 0));
    ASSERT_TRUE(c.insertRange(v, kScreen, {6000, 600}, 2400));  // a gap of 1,200 before it
    ASSERT_TRUE(c.insertRange(v, kOther, {0, 300}, 600));       // splits the first segment
    const auto& segs = c.track(v)->segments;
    ASSERT_EQ(segs.size(), 5u);
    struct Expect {
        bool empty;
        TickRange source, target;
    };
    const Expect expected[] = {
        {false, {600, 600}, {0, 600}},     {false, {0, 300}, {600, 300}},
        {false, {1200, 600}, {900, 600}},  {true, {1200, 1200}, {1500, 1200}},
        {false, {6000, 600}, {2700, 600}},
    };
    for (size_t i = 0; i < segs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segs[i].isEmpty(), expected[i].empty);
        EXPECT_EQ(segs[i].target, expected[i].target);
        if (!expected[i].empty) {
            EXPECT_EQ(segs[i].sourceRange, expected[i].source);
        }
    }
    EXPECT_EQ(c.duration(), 3300);
    EXPECT_EQ(c.track(v)->emptyRanges(), (std::vector<TickRange>{{1500, 1200}}));
}

TEST(CompositionTest, ScalingRetimesTheRangeAndMovesWhatFollows) {
    Composition c;
    int32_t v = c.addTrack(TrackKind::video);
    ASSERT_TRUE(c.insertRange(v, kScreen, {0, 48000 * 10}, 0));
    ASSERT_TRUE(c.scaleRange(v, {0, 48000 * 10}, 48000 * 5));  // a clip at speed 2
    ASSERT_TRUE(c.insertRange(v, kScreen, {48000 * 20, 48000}, 48000 * 5));
    const auto& segs = c.track(v)->segments;
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_TRUE(segs[0].isScaled());
    EXPECT_EQ(segs[0].target, (TickRange{0, 240000}));
    EXPECT_EQ(segs[1].target, (TickRange{240000, 48000}));

    struct Case {
        Ticks output;
        double source;
    };
    const Case cases[] = {{0, 0.0},         {48000, 2.0},
                          {1, 2.0 / 48000}, {239999, 9.99995833333},
                          {240000, 20.0},   {240000 + 4800, 20.1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.output);
        const CompositionSegment* s = c.track(v)->segmentAt(k.output);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->sourceTime(k.output).seconds(), k.source, 1e-9);
    }
    EXPECT_EQ(c.track(v)->segmentAt(288000), nullptr);

    EXPECT_FALSE(c.scaleRange(v, {0, 48000 * 100}, 10)) << "range beyond the track";
    EXPECT_FALSE(c.scaleRange(v, {0, 10}, 0));
    EXPECT_FALSE(c.insertRange(99, kScreen, {0, 10}, 0)) << "no such track";
    EXPECT_FALSE(c.insertRange(v, kScreen, {0, 0}, 0)) << "empty range";
}

TEST(CompositionTest, ScalingOverSeveralSegmentsKeepsBoundariesExact) {
    Composition c;
    int32_t v = c.addTrack(TrackKind::video);
    ASSERT_TRUE(c.insertRange(v, kScreen, {0, 1000}, 0));
    ASSERT_TRUE(c.insertEmpty(v, {1000, 1000}));
    ASSERT_TRUE(c.insertRange(v, kScreen, {5000, 1000}, 2000));
    ASSERT_TRUE(c.scaleRange(v, {500, 2000}, 3000));
    const auto& segs = c.track(v)->segments;
    Ticks at = 0;
    for (const auto& s : segs) {
        EXPECT_EQ(s.target.start, at) << "segments stay back to back";
        at = s.target.end();
    }
    EXPECT_EQ(c.duration(), 4000);
}

TEST(CompositionTest, TracksAreRemovedAndListedByKind) {
    Composition c;
    int32_t v = c.addTrack(TrackKind::video);
    int32_t a1 = c.addTrack(TrackKind::audio);
    int32_t a2 = c.addTrack(TrackKind::audio);
    c.removeTrack(a1);
    EXPECT_EQ(c.trackIDs(TrackKind::audio), std::vector<int32_t>{a2});
    EXPECT_EQ(c.trackIDs(TrackKind::video), std::vector<int32_t>{v});
    EXPECT_EQ(c.addTrack(TrackKind::audio), 4) << "identifiers are never reused";
}

TEST(AudioMixInputTest, VolumeFollowsStepsAndRampsAndHoldsBetween) {
    AudioMixInput input(1);
    input.setVolumeRamp(1.0f, 0.2f, {1000, 1000});
    input.setVolumeRamp(0.2f, 0.5f, {5000, 500});
    input.setVolume(0.8f, 9000);
    struct Case {
        Ticks t;
        float volume;
    };
    const Case cases[] = {{0, 1.0f},    {999, 1.0f},  {1000, 1.0f},  {1500, 0.6f},
                          {2000, 0.2f}, {4999, 0.2f}, {5250, 0.35f}, {5500, 0.5f},
                          {8999, 0.5f}, {9000, 0.8f}, {100000, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(input.volumeAt(c.t), c.volume, 1e-6);
    }
}

TEST(CompositionTimeTest, SecondsRoundHalvesAwayFromZero) {
    EXPECT_EQ(ticksFromSeconds(1.0), 48000);
    EXPECT_EQ(ticksFromSeconds(0.5 / 48000), 1);
    EXPECT_EQ(ticksFromSeconds(-0.5 / 48000), -1);
    EXPECT_EQ(ticksFrom600ths(3000), 240000);
}

}  // namespace
}  // namespace vm::media
