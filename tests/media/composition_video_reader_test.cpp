#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/frame_code.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/composition_video_reader.h"

namespace vm::media {
namespace {

using testing::TempDir;

struct Clip {
    double start, end, speed;
};

// Lays clips out on a track in 1/600 s as the composition build does, and returns the
// output start of each clip in seconds.
std::vector<double> layOut(Composition& c, int32_t track, const SourceTrack& source,
                           const std::vector<Clip>& clips) {
    std::vector<double> offsets;
    int64_t cursor = 0;
    for (const auto& clip : clips) {
        offsets.push_back(cursor / 600.0);
        int64_t from = std::llround(clip.start * 600);
        int64_t length = std::llround(clip.end * 600) - from;
        int64_t out = std::llround((clip.end - clip.start) / clip.speed * 600);
        EXPECT_TRUE(c.insertRange(track, source, {ticksFrom600ths(from), ticksFrom600ths(length)},
                                  ticksFrom600ths(cursor)));
        if (out != length) {
            EXPECT_TRUE(c.scaleRange(track, {ticksFrom600ths(cursor), ticksFrom600ths(length)},
                                     ticksFrom600ths(out)));
        }
        cursor += out;
    }
    return offsets;
}

class CompositionVideoReaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testing::TestMovieSpec spec;
        spec.duration = 14;
        spec.audio.clear();
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "capture.mov", spec));
    }
    static void TearDownTestSuite() { delete dir_; }
    static SourceTrack screen() { return {*dir_ / "capture.mov", 0}; }
    static TempDir* dir_;
};
TempDir* CompositionVideoReaderTest::dir_ = nullptr;

TEST_F(CompositionVideoReaderTest, EveryOutputFrameShowsTheSourceFrameOfItsClipTime) {
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        double outputRate;
    };
    const Case cases[] = {
        {"cuts at normal speed, 30 fps out", {{1, 3, 1}, {5, 7.5, 1}, {12, 13, 1}}, 30},
        {"speed 2 and 0.5, 60 fps out", {{1, 3, 1}, {5, 9, 2}, {10, 11, 0.5}}, 60},
        {"speed 4 and 0.25, 25 fps out", {{0, 8, 4}, {8.5, 9, 0.25}}, 25},
        {"odd speed", {{2, 5, 1.5}, {6, 7, 3}}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Composition composition;
        int32_t track = composition.addTrack(TrackKind::video);
        std::vector<double> offsets = layOut(composition, track, screen(), c.clips);
        auto reader = CompositionVideoReader::open(composition, track);
        ASSERT_TRUE(reader);
        int64_t frames = static_cast<int64_t>(
            std::floor(secondsFromTicks(composition.duration()) * c.outputRate));
        for (int64_t n = 0; n < frames; ++n) {
            double t = n / c.outputRate;
            size_t i = offsets.size() - 1;
            while (offsets[i] > t + 1e-9) {
                --i;
            }
            // Source time of the clip map; the source frame showing then is floor(s · 30).
            double s = c.clips[i].start + (t - offsets[i]) * c.clips[i].speed;
            auto expected = static_cast<uint32_t>(std::floor(s * 30 + 1e-6));
            auto frame = reader->frameAt(t);
            ASSERT_TRUE(frame) << frame.error().message;
            ASSERT_TRUE(frame.value()) << "output frame " << n;
            ASSERT_EQ(testing::readFrameCode(frame.value()->view()), expected)
                << "output frame " << n;
        }
    }
}

TEST_F(CompositionVideoReaderTest, EmptyStretchesAndThePastEndGiveNoPicture) {
    Composition composition;
    int32_t track = composition.addTrack(TrackKind::video);
    ASSERT_TRUE(composition.insertRange(track, screen(), {0, 48000}, 0));
    ASSERT_TRUE(composition.insertEmpty(track, {48000, 24000}));
    ASSERT_TRUE(composition.insertRange(track, screen(), {48000 * 4, 48000}, 72000));
    auto reader = CompositionVideoReader::open(composition, track);
    ASSERT_TRUE(reader);
    struct Case {
        Ticks t;
        std::optional<uint32_t> frame;
    };
    const Case cases[] = {
        {0, 0u},       {47999, 29u},         {48000, std::nullopt},  {71999, std::nullopt},
        {72000, 120u}, {72000 + 1600, 121u}, {120000, std::nullopt}, {10, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        auto frame = reader->frameAt(c.t);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame.value().has_value(), c.frame.has_value());
        if (c.frame) {
            EXPECT_EQ(testing::readFrameCode(frame.value()->view()), *c.frame);
        }
    }
}

// The fixture has a key frame every 2 s (every 60th frame at 30 fps).
TEST_F(CompositionVideoReaderTest, AScrubShowsTheNearestKeyFrameOfItsClipThenTheExactFrame) {
    Composition composition;
    int32_t track = composition.addTrack(TrackKind::video);
    // Source 1 s … 13 s at output 0 s …
    ASSERT_TRUE(composition.insertRange(track, screen(), {48000, 48000 * 12}, 0));
    struct Case {
        const char* name;
        uint32_t target;  // source frame
        uint32_t first;   // what the scrub shows at once
        bool exact;
    };
    const Case cases[] = {
        {"far, key frame before is nearer", 145, 120, false},
        {"far, key frame after is nearer", 177, 180, false},
        {"the key frame at 0 s lies outside the clip", 45, 60, false},
        {"a few frames ahead of the decoder", 48, 48, true},
        {"on a key frame", 240, 240, true},
    };
    auto reader = CompositionVideoReader::open(composition, track);
    ASSERT_TRUE(reader);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ticks t = static_cast<Ticks>(c.target) * 1600 - 48000;
        auto quick = reader->quickFrameAt(t);
        ASSERT_TRUE(quick);
        ASSERT_TRUE(quick->frame);
        EXPECT_EQ(testing::readFrameCode(quick->frame->view()), c.first);
        EXPECT_EQ(quick->exact, c.exact);
        auto exact = reader->frameAt(t);
        ASSERT_TRUE(exact && exact.value());
        EXPECT_EQ(testing::readFrameCode(exact.value()->view()), c.target);
    }
}

TEST_F(CompositionVideoReaderTest, AnInterruptedReadStopsAtAFrameBeforeTheTargetAndGoesOn) {
    Composition composition;
    int32_t track = composition.addTrack(TrackKind::video);
    ASSERT_TRUE(composition.insertRange(track, screen(), {0, 48000 * 14}, 0));
    auto reader = CompositionVideoReader::open(composition, track);
    ASSERT_TRUE(reader);
    auto first = reader->frameAt(Ticks{10 * 1600});
    ASSERT_TRUE(first && first.value());
    ASSERT_EQ(testing::readFrameCode(first.value()->view()), 10u);
    // Frame 200 lies past the key frame at 180: the read starts there, not at frame 10, so
    // stopping at once leaves the key frame itself.
    auto always = [] { return true; };
    auto stopped = reader->frameAt(Ticks{200 * 1600}, always);
    ASSERT_TRUE(stopped && stopped.value());
    EXPECT_EQ(testing::readFrameCode(stopped.value()->view()), 180u);
    int calls = 0;
    auto afterFive = [&calls] { return ++calls > 5; };
    auto later = reader->frameAt(Ticks{200 * 1600}, afterFive);
    ASSERT_TRUE(later && later.value());
    EXPECT_EQ(testing::readFrameCode(later.value()->view()), 185u);
    auto done = reader->frameAt(Ticks{200 * 1600});
    ASSERT_TRUE(done && done.value());
    EXPECT_EQ(testing::readFrameCode(done.value()->view()), 200u);
}

TEST_F(CompositionVideoReaderTest, StepsBackAmongTheKeptFramesNeedNoDecoding) {
    Composition composition;
    int32_t track = composition.addTrack(TrackKind::video);
    ASSERT_TRUE(composition.insertRange(track, screen(), {0, 48000 * 14}, 0));
    VideoDecoderOptions options;
    options.keepRecentBytes = 320 * 240 * 3 / 2 * 10;  // ten frames of the fixture
    auto reader = CompositionVideoReader::open(composition, track, options);
    ASSERT_TRUE(reader);
    auto at = [&](uint32_t frame) { return Ticks{frame} * 1600; };
    ASSERT_TRUE(reader->frameAt(at(40)));
    // An interrupted read cannot decode a single frame: what it gives without a seek comes
    // from the kept frames; a frame older than they reach means a seek to its key frame.
    auto always = [] { return true; };
    struct Case {
        uint32_t asked;
        uint32_t given;
    };
    const Case cases[] = {{39, 39}, {31, 31}, {35, 35}, {40, 40}, {30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto frame = reader->frameAt(at(c.asked), always);
        ASSERT_TRUE(frame && frame.value());
        EXPECT_EQ(testing::readFrameCode(frame.value()->view()), c.given);
    }
    auto quick = reader->quickFrameAt(at(0));
    ASSERT_TRUE(quick && quick->frame);
    EXPECT_TRUE(quick->exact);
}

TEST_F(CompositionVideoReaderTest, MissingSourceIsAnErrorAndWrongTrackIsRefused) {
    Composition composition;
    int32_t track = composition.addTrack(TrackKind::video);
    int32_t audio = composition.addTrack(TrackKind::audio);
    ASSERT_TRUE(composition.insertRange(track, {*dir_ / "gone.mov", 0}, {0, 48000}, 0));
    EXPECT_FALSE(CompositionVideoReader::open(composition, audio));
    auto reader = CompositionVideoReader::open(composition, track);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->frameAt(Ticks{0}));
}

}  // namespace
}  // namespace vm::media
