#include "timeline/audio_waveform_extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "fixtures/foreign_movies.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"

namespace vm {
namespace {

using testing::TempDir;
using testing::TestMovieSpec;
using testing::ToneSpec;
using Kind = AudioWaveformExtractor::Outcome::Kind;

TestMovieSpec audioOnly(double duration, std::vector<ToneSpec> tones) {
    TestMovieSpec spec;
    spec.video = false;
    spec.duration = duration;
    spec.audio = std::move(tones);
    return spec;
}

TEST(AudioWaveformExtractorTest, OutcomesForFilesWithoutUsableAudio) {
    TempDir dir;
    TestMovieSpec silentMovie;
    silentMovie.audio.clear();
    silentMovie.duration = 0.5;
    ASSERT_TRUE(testing::writeTestMovie(dir / "no-audio.mov", silentMovie));
    std::ofstream(dir / "text.mov") << "no movie";
    struct Case {
        const char* file;
        Kind kind;
    };
    const Case cases[] = {{"no-audio.mov", Kind::noAudio},
                          {"text.mov", Kind::noAudio},
                          {"missing.mov", Kind::noAudio}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto outcome = AudioWaveformExtractor::analyze(dir / c.file, 0);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_FALSE(outcome.envelope);
    }
}

TEST(AudioWaveformExtractorTest, LevelsLengthAndHopCount) {
    struct Case {
        const char* name;
        TestMovieSpec spec;
        double duration;  // asked
        size_t hops;
        double length;
        std::vector<std::pair<size_t, double>> peaks;  // hop → expected peak dB
    };
    const Case cases[] = {
        {"12 s, own duration",
         audioOnly(12, {ToneSpec(440, 0.5f)}),
         0,
         600,
         12,
         {{0, -6.02}, {300, -6.02}, {599, -6.02}}},
        {"40 s, decoded in two halves: the levels run on across the middle",
         audioOnly(40, {ToneSpec(440, 0.5f)}),
         0,
         2000,
         40,
         {{0, -6.02}, {998, -6.02}, {999, -6.02}, {1000, -6.02}, {1001, -6.02}, {1999, -6.02}}},
        {"audio past the asked 10 s is ignored",
         audioOnly(11, {ToneSpec(440, 0.5f)}),
         10,
         500,
         10,
         {{499, -6.02}}},
        {"digital silence",
         audioOnly(2, {ToneSpec(440, 0.0f)}),
         0,
         100,
         2,
         {{0, -100}, {50, -100}, {99, -100}}},
        {"late start stays at the floor before it",
         audioOnly(2, {ToneSpec(440, 0.5f, 2, 48000, 1.0)}),
         0,
         100,
         2,
         {{10, -100}, {45, -100}, {51, -6.02}}},
        {"two tracks are summed",
         audioOnly(2, {ToneSpec(440, 0.25f), ToneSpec(440, 0.25f, 1)}),
         0,
         100,
         2,
         {{20, -6.02}}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::writeTestMovie(dir / "a.m4a", c.spec));
        auto outcome = AudioWaveformExtractor::analyze(dir / "a.m4a", c.duration);
        ASSERT_EQ(outcome.kind, Kind::envelope);
        const AudioEnvelope& e = *outcome.envelope;
        EXPECT_EQ(e.hopsPerSecond, 50);
        EXPECT_NEAR(e.duration, c.length, 0.03);
        EXPECT_EQ(e.peakDB.size(), c.hops);
        EXPECT_EQ(e.rmsDB.size(), c.hops);
        for (auto [hop, peak] : c.peaks) {
            SCOPED_TRACE(hop);
            ASSERT_LT(hop, e.peakDB.size());
            EXPECT_NEAR(e.peakDB[hop], peak, 0.3);
            if (peak > -100) {
                EXPECT_NEAR(e.rmsDB[hop], peak - 3.01, 0.3)
                    << "a sine's RMS lies 3 dB under its peak";
            } else {
                EXPECT_EQ(e.rmsDB[hop], -100);
            }
        }
    }
}

TEST(AudioWaveformExtractorTest, HostileFilesAreAnalysedAsFarAsTheyReallyRun) {
    TempDir dir;
    ASSERT_TRUE(testing::writeChannelSwitchMovie(dir / "switch.ts", 1.5));
    ASSERT_TRUE(testing::writeShortSoundMovie(dir / "claims.mkv", 3, 3));
    ASSERT_TRUE(testing::claimMatroskaDuration(dir / "claims.mkv", 1e9));
    ASSERT_TRUE(testing::writeTestMovie(dir / "unknown.mov", audioOnly(3, {ToneSpec(440, 0.5f)})));
    ASSERT_TRUE(testing::claimUnknownMp4Duration(dir / "unknown.mov"));
    ASSERT_TRUE(testing::writeShortSoundMovie(dir / "short.webm", 2, 30));
    // Cut short after 40 % of its bytes, its header saying "duration unknown" (found by
    // fuzzing: the probe could not read up to a stated end).
    ASSERT_TRUE(testing::writeShortSoundMovie(dir / "cut.mp4", 5, 5));
    ASSERT_TRUE(testing::claimUnknownMp4Duration(dir / "cut.mp4"));
    std::filesystem::resize_file(dir / "cut.mp4",
                                 std::filesystem::file_size(dir / "cut.mp4") * 2 / 5);
    struct Case {
        const char* file;
        double asked;
        double length;
        double tolerance;
    };
    const Case cases[] = {
        {"switch.ts", 0, 3, 0.1},     // 5.1, then stereo
        {"claims.mkv", 0, 3, 0.1},    // says 1e9 s
        {"claims.mkv", 1e9, 3, 0.1},  // asked for 1e9 s
        {"unknown.mov", 0, 3, 0.1},   // says "duration unknown" (49.7 days)
        {"short.webm", 0, 3, 0.1},    // sound for 2 s of 30: a second of floor after it
        {"cut.mp4", 0, 3, 3},         // whatever of its sound can be read, and a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << " asked " << c.asked);
        auto outcome = AudioWaveformExtractor::analyze(dir / c.file, c.asked);
        ASSERT_EQ(outcome.kind, Kind::envelope);
        EXPECT_NEAR(outcome.envelope->duration, c.length, c.tolerance);
        EXPECT_NEAR(static_cast<double>(outcome.envelope->peakDB.size()),
                    outcome.envelope->duration * 50, 1);
        EXPECT_FALSE(outcome.envelope->isEssentiallySilent());
    }
}

// The levels are those of the sound as stored, whatever its sample format, channel count
// and rate: a sine at half of full scale peaks at -6 dB and its RMS lies 3 dB under that.
TEST(AudioWaveformExtractorTest, LevelsAreTheSameInEverySampleFormat) {
    struct Case {
        const char* file;
        const char* codec;
    };
    const Case cases[] = {
        {"s16.wav", "-c:a pcm_s16le -ac 2 -ar 44100"},  // 16-bit, interleaved stereo
        {"s32.wav", "-c:a pcm_s32le -ac 1 -ar 48000"},  // 32-bit
        {"u8.wav", "-c:a pcm_u8 -ac 1 -ar 22050"},      // 8-bit, unsigned
        {"f64.wav", "-c:a pcm_f64le -ac 2 -ar 32000"},  // double
        {"flac.mkv", "-c:a flac -ac 2 -ar 96000"},      // planar 16-bit
        {"aac.m4a", "-c:a aac -ac 2 -ar 48000"},        // planar float
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(
            testing::runFfmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):"
                               "s=48000:d=3' " +
                               std::string(c.codec) + " '" + (dir / c.file).string() + "'"));
        auto outcome = AudioWaveformExtractor::analyze(dir / c.file, 0);
        ASSERT_EQ(outcome.kind, Kind::envelope);
        const AudioEnvelope& e = *outcome.envelope;
        EXPECT_NEAR(e.duration, 3, 0.05);
        for (size_t hop : {10u, 75u, 140u}) {
            SCOPED_TRACE(hop);
            ASSERT_LT(hop, e.peakDB.size());
            EXPECT_NEAR(e.peakDB[hop], -6.02, 0.3);
            EXPECT_NEAR(e.rmsDB[hop], -9.03, 0.3);
        }
    }
}

// A fragmented MP4 of 4 KB: 0.2 s of AAC and five H.264 frames whose fragment header gives
// each a duration of 335,544 s, its media data cut short. The movie claims 1,342,177 s; the
// envelope covers the sound there is and a second of floor after it, however long a
// length is asked for, so neither memory nor time follows the claim.
TEST(AudioWaveformExtractorTest, AFarOffPacketDoesNotSizeTheEnvelope) {
    const std::filesystem::path movie =
        std::filesystem::path(VELLOMARK_FIXTURE_FILES) / "late-packet-fragment.mp4";
    for (double asked : {0.0, 1342177.16}) {
        SCOPED_TRACE(asked);
        auto outcome = AudioWaveformExtractor::analyze(movie, asked);
        ASSERT_EQ(outcome.kind, Kind::envelope);
        const AudioEnvelope& e = *outcome.envelope;
        EXPECT_LE(e.duration, 1.3);
        EXPECT_LE(e.peakDB.size(), 65u);
        EXPECT_EQ(e.rmsDB.size(), e.peakDB.size());
        EXPECT_FALSE(e.isEssentiallySilent());
    }
}

// Levels where a transport stream's own clock puts its sound, whatever the clock read when
// it began, and long silences (a gap, a late start) at the floor: they are passed over once
// the reader knows where the sound goes on (before, a gap made the analysis seek back for
// every block, and an hour of silence before the sound took as long as an hour of sound).
TEST(AudioWaveformExtractorTest, LevelsFollowTheMoviesOwnTime) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 3;
    spec.audio = {ToneSpec(440, 0.5f, 2, 48000, 1.0)};
    ASSERT_TRUE(testing::writeTestMovie(dir / "source.mov", spec));
    ASSERT_TRUE(testing::writeTransportStreamCopy(dir / "source.mov", dir / "default.ts", 0));
    ASSERT_TRUE(testing::writeTransportStreamCopy(dir / "source.mov", dir / "late.ts", 1000, 0.5));
    ASSERT_TRUE(testing::writeTransportStreamCopy(dir / "source.mov", dir / "hour.ts", 0, 3600));
    ASSERT_TRUE(testing::writeSoundGapMovie(dir / "gap.mkv", 10, 5, 25));
    struct Case {
        const char* file;
        double length;
        std::vector<std::pair<size_t, double>> peaks;  // hop → expected peak dB
    };
    const Case cases[] = {
        {"default.ts", 3, {{35, -100}, {65, -6.02}, {140, -6.02}}},
        {"late.ts", 3.5, {{60, -100}, {90, -6.02}, {165, -6.02}}},
        {"hour.ts", 3603, {{0, -100}, {90000, -100}, {180040, -100}, {180075, -6.02}}},
        {"gap.mkv", 35, {{100, -6.02}, {260, -100}, {1000, -100}, {1490, -100}, {1620, -6.02}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto outcome = AudioWaveformExtractor::analyze(dir / c.file, 0);
        ASSERT_EQ(outcome.kind, Kind::envelope);
        const AudioEnvelope& e = *outcome.envelope;
        EXPECT_NEAR(e.duration, c.length, 0.1);
        for (auto [hop, peak] : c.peaks) {
            SCOPED_TRACE(hop);
            ASSERT_LT(hop, e.peakDB.size());
            EXPECT_NEAR(e.peakDB[hop], peak, 0.5);
        }
    }
}

TEST(AudioWaveformExtractorTest, ProgressRisesToOneAndStopsEndTheAnalysis) {
    TempDir dir;
    ASSERT_TRUE(testing::writeTestMovie(dir / "long.m4a", audioOnly(40, {ToneSpec(440, 0.5f, 1)})));
    std::vector<double> reported;
    auto outcome = AudioWaveformExtractor::analyze(dir / "long.m4a", 0,
                                                   [&](double p) { reported.push_back(p); });
    ASSERT_EQ(outcome.kind, Kind::envelope);
    ASSERT_GE(reported.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_GT(reported.front(), 0.0);
    EXPECT_EQ(reported.back(), 1.0);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(AudioWaveformExtractor::analyze(dir / "long.m4a", 0, {}, stopped.get_token()).kind,
              Kind::failed);

    std::stop_source midway;
    std::vector<double> beforeStop;
    auto cancelled = AudioWaveformExtractor::analyze(
        dir / "long.m4a", 0,
        [&](double p) {
            beforeStop.push_back(p);
            midway.request_stop();
        },
        midway.get_token());
    EXPECT_EQ(cancelled.kind, Kind::failed);
    EXPECT_EQ(beforeStop.size(), 1u) << "no final report for a stopped analysis";
}

}  // namespace
}  // namespace vm
