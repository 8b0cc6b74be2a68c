#include "timeline/clip_composition_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/foreign_movies.h"
#include "fixtures/frame_code.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/audio_mix_renderer.h"
#include "media/composition_video_reader.h"
#include "media/video_decoder.h"

namespace vm {
namespace {

using media::TickRange;
using media::Ticks;
using testing::TempDir;
using testing::TestMovieSpec;
using testing::ToneSpec;
namespace Builder = ClipCompositionBuilder;

constexpr Ticks k600 = media::kTicksPer600th;

KeptRange range(double start, double end, std::optional<double> speed = std::nullopt) {
    return {Uuid::random(), start, end, speed};
}

VoiceoverSegment narration(double start, double end, std::optional<std::string> file,
                           double originalVolume, double fileOffset = 0) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.file = std::move(file);
    s.fileOffset = fileOffset;
    s.volume = 1;
    s.originalVolume = originalVolume;
    return s;
}

// Target and source of every non-empty segment of a track, in 1/600 s.
struct Placed {
    int64_t at, length, from, sourceLength;
    bool operator==(const Placed&) const = default;
};
std::vector<Placed> placed(const media::Composition& c, int32_t track) {
    std::vector<Placed> out;
    for (const auto& s : c.track(track)->segments) {
        if (!s.isEmpty()) {
            out.push_back({s.target.start / k600, s.target.duration / k600,
                           s.sourceRange.start / k600, s.sourceRange.duration / k600});
        }
    }
    return out;
}

class ClipCompositionBuilderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        TestMovieSpec screen;
        screen.duration = 20;
        screen.audio = {ToneSpec(440, 0.5f)};
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "capture.mov", screen));
        TestMovieSpec camera = testing::cameraSpec(15);
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "camera.mov", camera));
        auto audio = [](double seconds, ToneSpec tone) {
            TestMovieSpec s;
            s.video = false;
            s.duration = seconds;
            s.audio = {tone};
            return s;
        };
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "music.m4a", audio(30, ToneSpec(220, 0.3f))));
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "blip.m4a", audio(0.1, ToneSpec(220, 0.3f))));
        ASSERT_TRUE(
            testing::writeTestMovie(*dir_ / "click.m4a", audio(0.06, ToneSpec(2000, 0.5f, 1))));
        std::filesystem::create_directories(*dir_ / "voiceover");
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "voiceover" / "take-A.m4a",
                                            audio(4, ToneSpec(330, 0.5f, 1))));
        TestMovieSpec pictureOnly = testing::cameraSpec(1);
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "voiceover" / "take-B.m4a", pictureOnly));
    }
    static void TearDownTestSuite() { delete dir_; }

    static Builder::Request request(std::vector<KeptRange> ranges) {
        Builder::Request r;
        r.asset = *dir_ / "capture.mov";
        r.keptRanges = std::move(ranges);
        r.fullDuration = 20;
        r.voiceoverFolder = dir_->path();
        return r;
    }
    static Builder::Built build(const Builder::Request& r) {
        auto built = Builder::build(r);
        EXPECT_TRUE(built) << (built ? "" : built.error().message);
        return std::move(built.value());
    }
    static std::vector<int32_t> recordingAudio(const Builder::Built& b) {
        std::vector<int32_t> ids;
        for (int32_t id : b.composition.trackIDs(media::TrackKind::audio)) {
            const auto& segs = b.composition.track(id)->segments;
            bool fromScreen = std::any_of(segs.begin(), segs.end(), [](const auto& s) {
                return s.source && s.source->file.filename() == "capture.mov";
            });
            if (fromScreen) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    static TempDir* dir_;
};
TempDir* ClipCompositionBuilderTest::dir_ = nullptr;

TEST_F(ClipCompositionBuilderTest, ClipsAreCutRetimedAndCarryAudioOnlyAtNormalSpeed) {
    struct Case {
        const char* name;
        std::vector<KeptRange> ranges;
        std::vector<Placed> screen;
        std::vector<Placed> audio;
    };
    const Case cases[] = {
        {"past the end is cut, after the end adds nothing",
         {range(18, 25), range(21, 30)},
         {{0, 1200, 10800, 1200}},
         {{0, 1200, 10800, 1200}}},
        {"speed 2 is scaled and silent; no speed and speed 1 carry audio",
         {range(0, 10, 2.0), range(12, 14), range(15, 16, 1.0)},
         {{0, 3000, 0, 6000}, {3000, 1200, 7200, 1200}, {4200, 600, 9000, 600}},
         {{3000, 1200, 7200, 1200}, {4200, 600, 9000, 600}}},
        {"every clip sped up: no recording audio at all",
         {range(0, 4, 0.5), range(6, 8, 4.0)},
         {{0, 4800, 0, 2400}, {4800, 300, 3600, 1200}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = build(request(c.ranges));
        EXPECT_EQ(placed(built.composition, built.screenTrackID), c.screen);
        auto audio = recordingAudio(built);
        if (c.audio.empty()) {
            EXPECT_TRUE(audio.empty());
            EXPECT_TRUE(built.composition.trackIDs(media::TrackKind::audio).empty());
            EXPECT_FALSE(built.audioMix);
        } else {
            ASSERT_EQ(audio.size(), 1u);
            EXPECT_EQ(placed(built.composition, audio[0]), c.audio);
        }
        EXPECT_FALSE(built.cameraTrackID);
        EXPECT_TRUE(built.screenTransform.isIdentity());
    }
}

TEST_F(ClipCompositionBuilderTest, WebcamFollowsItsDelayAndLeavesWhatItCannotFillEmpty) {
    struct Case {
        const char* name;
        std::vector<KeptRange> ranges;
        double delay;
        std::vector<Placed> camera;
        std::vector<TickRange> gaps;  // in 1/600 s
    };
    const Case cases[] = {
        {"delay -0.5: the last half second of the clip stays empty",
         {range(0, 10)},
         -0.5,
         {{0, 5700, 0, 5700}},
         {{5700, 300}}},
        {"a clip from 2 s starts the webcam at 1.5 s",
         {range(2, 4)},
         -0.5,
         {{0, 1200, 900, 1200}},
         {}},
        {"a shorter webcam leaves the rest empty",
         {range(12, 18)},
         0,
         {{0, 1800, 7200, 1800}},
         {{1800, 1800}}},
        {"an overlap of 0.01 s or less counts as none", {range(14.995, 16)}, 0, {}, {{0, 603}}},
        {"at speed 2 the webcam is scaled like the screen",
         {range(0, 4, 2.0)},
         0,
         {{0, 1200, 0, 2400}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = request(c.ranges);
        r.cameraAsset = *dir_ / "camera.mov";
        r.cameraDelay = c.delay;
        auto built = build(r);
        ASSERT_TRUE(built.cameraTrackID);
        EXPECT_EQ(placed(built.composition, *built.cameraTrackID), c.camera);
        std::vector<TickRange> gaps;
        for (auto gap : built.composition.track(*built.cameraTrackID)->emptyRanges()) {
            gaps.push_back({gap.start / k600, gap.duration / k600});
        }
        EXPECT_EQ(gaps, c.gaps);
    }
}

TEST_F(ClipCompositionBuilderTest, MusicLoopsOverTheOutputAtItsVolume) {
    auto r = request({range(0, 17.5, 0.25)});  // 70 s of output
    r.musicAsset = *dir_ / "music.m4a";
    r.musicVolume = 0.3f;
    auto built = build(r);
    ASSERT_TRUE(built.audioMix);
    ASSERT_EQ(built.audioMix->inputs.size(), 1u);
    const auto& music = built.audioMix->inputs[0];
    EXPECT_EQ(placed(built.composition, music.trackID()),
              (std::vector<Placed>{
                  {0, 18000, 0, 18000}, {18000, 18000, 0, 18000}, {36000, 6000, 0, 6000}}));
    EXPECT_FLOAT_EQ(music.volumeAt(0), 0.3f);
    EXPECT_FLOAT_EQ(music.volumeAt(60 * 48000), 0.3f);

    r.musicAsset = *dir_ / "blip.m4a";  // 0.1 s or less is left out
    auto blip = build(r);
    EXPECT_FALSE(blip.audioMix);
    EXPECT_TRUE(blip.composition.trackIDs(media::TrackKind::audio).empty());
}

TEST_F(ClipCompositionBuilderTest, ClicksSoundWhereTheySurviveWithoutOverlapping) {
    auto r = request({range(0, 5), range(8, 10)});  // 7 s of output
    r.clickSoundAsset = *dir_ / "click.m4a";
    r.clickTimes = {1.05, 1.0, 6.0, 2.0, 9.997, 8.5};
    auto built = build(r);
    auto audio = built.composition.trackIDs(media::TrackKind::audio);
    int32_t clicks = audio.back();
    std::vector<int64_t> starts;
    for (const auto& p : placed(built.composition, clicks)) {
        starts.push_back(p.at);
    }
    // 1.05 falls in the sound of 1.0, 6.0 in a cut, 9.997 leaves 3 ms before the end.
    EXPECT_EQ(starts, (std::vector<int64_t>{600, 1200, 3300}));
    EXPECT_FALSE(built.audioMix && built.audioMix->input(clicks)) << "clicks play at full volume";
}

TEST_F(ClipCompositionBuilderTest, DucksRampFromTheirNeighbours) {
    auto r = request({range(0, 10)});
    r.voiceovers = {narration(1, 2, std::nullopt, 0.2), narration(2, 3, std::nullopt, 0.5),
                    narration(5, 5 + 1000.0 / 48000, std::nullopt, 0.0)};
    auto built = build(r);
    ASSERT_TRUE(built.audioMix);
    auto audio = recordingAudio(built);
    ASSERT_EQ(audio.size(), 1u);
    const media::AudioMixInput* input = built.audioMix->input(audio[0]);
    ASSERT_NE(input, nullptr);
    std::vector<media::VolumeRamp> expected = {
        {{48000, 960}, 1.0f, 0.2f},        {{96000 - 960, 960}, 0.2f, 0.5f},
        {{144000 - 960, 960}, 0.5f, 1.0f}, {{240000, 500}, 1.0f, 0.0f},
        {{240500, 500}, 0.0f, 1.0f},
    };
    EXPECT_EQ(input->settings(), expected);
}

TEST_F(ClipCompositionBuilderTest, NarrationPlaysOnItsOwnTracksWithShortFades) {
    auto r = request({range(0, 10)});
    r.voiceovers = {narration(2, 5, "voiceover/take-A.m4a", 0.25),
                    narration(7, 7 + 1000.0 / 48000, "voiceover/take-A.m4a", 1.0),
                    narration(8, 9, "voiceover/take-B.m4a", 1.0),
                    narration(8, 9, "voiceover/gone.m4a", 1.0)};
    auto built = build(r);
    EXPECT_EQ(built.missingVoiceoverFiles,
              (std::vector<std::string>{"voiceover/gone.m4a", "voiceover/take-B.m4a"}));
    ASSERT_EQ(built.voiceoverTrackIDs.size(), 1u);
    const media::AudioMixInput* lane = built.audioMix->input(built.voiceoverTrackIDs[0]);
    ASSERT_NE(lane, nullptr);
    std::vector<media::VolumeRamp> expected = {
        {{96000, 480}, 0.0f, 1.0f},
        {{240000 - 480, 480}, 1.0f, 0.0f},
        {{336000, 250}, 0.0f, 1.0f},
        {{337000 - 250, 250}, 1.0f, 0.0f},
    };
    EXPECT_EQ(lane->settings(), expected);

    r.voiceoverFolder.reset();
    auto noFolder = build(r);
    EXPECT_EQ(noFolder.missingVoiceoverFiles.size(), 3u);
    EXPECT_TRUE(noFolder.voiceoverTrackIDs.empty());
}

TEST_F(ClipCompositionBuilderTest, ScreenMoviesThatCannotBeTrimmedFail) {
    auto r = request({range(0, 1)});
    r.asset = *dir_ / "music.m4a";
    auto noVideo = Builder::build(r);
    ASSERT_FALSE(noVideo);
    EXPECT_EQ(noVideo.error().domain, "Vellomark");
    EXPECT_EQ(noVideo.error().code, 40);
    EXPECT_EQ(noVideo.error().message, "No video track to trim.");
    r.asset = *dir_ / "missing.mov";
    EXPECT_FALSE(Builder::build(r));
    r = request({range(0, 1)});
    r.cameraAsset = *dir_ / "missing.mov";
    EXPECT_FALSE(Builder::build(r)) << "a webcam movie that cannot be read fails the build";
}

TEST_F(ClipCompositionBuilderTest, BuiltCompositionPlaysTheClipMapsFramesAndAudio) {
    auto built = build(request({range(1, 3), range(5, 9, 2.0), range(10, 11, 0.5)}));
    auto reader = media::CompositionVideoReader::open(built.composition, built.screenTrackID);
    ASSERT_TRUE(reader);
    double output = built.clipMap.outputDuration();
    for (int64_t n = 0; n < static_cast<int64_t>(output * 30); ++n) {
        double t = n / 30.0;
        auto frame = reader->frameAt(t);
        ASSERT_TRUE(frame && frame.value()) << n;
        // Inside a clip the clip map's source time; exactly at a junction, where the clip map
        // answers with the earlier clip's (exclusive) end, the next clip's first frame.
        double source = built.clipMap.sourceTime(t);
        const auto& offsets = built.clipMap.offsets();
        for (size_t i = 1; i < offsets.size(); ++i) {
            if (std::abs(offsets[i] - t) < 1e-9) {
                source = built.clipMap.ranges()[i].start;
            }
        }
        auto expected = static_cast<uint32_t>(std::floor(source * 30 + 1e-6));
        ASSERT_EQ(testing::readFrameCode(frame.value()->view()), expected) << "output frame " << n;
    }
    auto mixer = media::AudioMixRenderer::open(built.composition,
                                               built.audioMix.value_or(media::AudioMix{}));
    ASSERT_TRUE(mixer);
    std::vector<float> out(2 * 48000);
    auto loudest = [&](double from) {
        EXPECT_TRUE(mixer->render(media::ticksFromSeconds(from), 24000, out.data()));
        float peak = 0;
        for (size_t i = 0; i < 48000; ++i) {
            peak = std::max(peak, std::abs(out[i]));
        }
        return peak;
    };
    EXPECT_NEAR(loudest(0.5), 0.5f, 0.03f) << "the normal-speed clip plays the recording";
    EXPECT_EQ(loudest(2.5), 0.0f) << "the sped-up clip is silent";
}

// An export of a transport stream whose clock stood at 1,000 s: the picture and the sound
// from the movie's own start, in step.
TEST(ClipCompositionBuilderExportTest, TransportStreamsExportFromTheirOwnStart) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 3;
    spec.audio = {ToneSpec(440, 0.5f, 2, 48000, 1.0)};
    ASSERT_TRUE(testing::writeTestMovie(dir / "source.mov", spec));
    const auto movie = dir / "capture.ts";
    ASSERT_TRUE(testing::writeTransportStreamCopy(dir / "source.mov", movie, 1000));
    auto decoder = media::VideoDecoder::open(movie);
    ASSERT_TRUE(decoder);
    auto first = decoder->next();
    ASSERT_TRUE(first && first.value());
    const double start = first.value()->pts();
    ASSERT_LT(start, 0.05);

    Builder::Request r;
    r.asset = movie;
    r.keptRanges = {range(0, 3)};
    r.fullDuration = 3;
    auto built = Builder::build(r);
    ASSERT_TRUE(built);
    auto reader = media::CompositionVideoReader::open(built->composition, built->screenTrackID);
    ASSERT_TRUE(reader);
    for (uint32_t n : {0u, 30u, 45u, 88u}) {
        SCOPED_TRACE(n);
        auto frame = reader->frameAt(start + (n + 0.5) / 30);
        ASSERT_TRUE(frame && frame.value());
        EXPECT_EQ(testing::readFrameCode(frame.value()->view()), n);
    }
    auto mixer = media::AudioMixRenderer::open(built->composition,
                                               built->audioMix.value_or(media::AudioMix{}));
    ASSERT_TRUE(mixer);
    std::vector<float> out(2 * 19200);
    auto loudest = [&](double from) {
        EXPECT_TRUE(mixer->render(media::ticksFromSeconds(from), 19200, out.data()));
        return std::abs(*std::max_element(
            out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    };
    EXPECT_LT(loudest(start + 0.5), 0.02f) << "silence before the tone";
    EXPECT_NEAR(loudest(start + 1.1), 0.5f, 0.05f) << "the tone from frame 30 on";
    EXPECT_NEAR(loudest(start + 2.5), 0.5f, 0.05f) << "to the end";
}

}  // namespace
}  // namespace vm
