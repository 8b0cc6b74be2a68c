#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "fixtures/frame_code.h"
#include "fixtures/movie_fragments.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/audio_reader.h"
#include "media/media_error.h"
#include "media/movie_info.h"
#include "media/movie_writer.h"
#include "media/video_decoder.h"

namespace vm::media {
namespace {

using testing::TempDir;
using testing::TestMovieSpec;

// A 12-second recording as the capture side writes it: 30 frames a second, key frames
// every 2 s, one stereo sound track, fragmented.
TestMovieSpec twelveSeconds() {
    TestMovieSpec spec;
    spec.duration = 12;
    spec.fragmented = true;
    return spec;
}

// Frames decoded in order from the start, each carrying its own number; stops at the end
// or at the first frame out of sequence.
int framesInSequence(const std::filesystem::path& path) {
    auto decoder = VideoDecoder::open(path);
    EXPECT_TRUE(decoder) << decoder.error().message;
    int frames = 0;
    while (decoder) {
        auto frame = decoder->next();
        if (!frame || !frame.value() ||
            testing::readFrameCode((*frame)->view()) != static_cast<uint32_t>(frames)) {
            break;
        }
        ++frames;
    }
    return frames;
}

TEST(MovieFragmentsTest, FragmentsComeEveryFiveSecondsOnEveryTrack) {
    TempDir dir;
    auto path = dir / "capture.mov";
    ASSERT_TRUE(writeTestMovie(path, twelveSeconds()));
    auto fragments = testing::readMovieFragments(path);
    ASSERT_TRUE(fragments) << fragments.error().message;
    ASSERT_EQ(fragments->size(), 3u) << "0–5 s, 5–10 s and 10–12 s";
    for (size_t i = 0; i < fragments->size(); ++i) {
        SCOPED_TRACE(i);
        const auto& starts = (*fragments)[i].starts;
        ASSERT_EQ(starts.size(), 2u) << "the video and the sound track";
        for (const auto& [track, start] : starts) {
            SCOPED_TRACE(track);
            // A fragment closes at the first sample past 5 s: within one frame (1/30 s)
            // or one AAC packet (1024 / 48,000 s) of it.
            EXPECT_NEAR(start, 5.0 * static_cast<double>(i), 0.05);
        }
    }
    // Fragments close on time, not on key frames: the key frames keep their own 2-s beat,
    // which the editor's seeks rely on, across fragment boundaries.
    std::vector<double> keys;
    for (const auto& fragment : *fragments) {
        const auto& video = fragment.keyFrames.at(1);
        keys.insert(keys.end(), video.begin(), video.end());
    }
    EXPECT_EQ(keys, (std::vector<double>{0, 2, 4, 6, 8, 10}));
}

TEST(MovieFragmentsTest, ACrashInTheLastFragmentKeepsTheOnesBefore) {
    struct Case {
        const char* name;
        bool inHeader;  // cut in the fragment's 'moof' box, else in its media data
        double share;   // how far into that box the file ends
    };
    const Case cases[] = {
        {"in the header's first bytes", true, 0.0},
        {"halfway through the header", true, 0.5},
        {"a byte short of the header's end", true, 0.999},
        {"halfway through the media", false, 0.5},
        {"a byte short of the end", false, 0.9999},
    };
    TempDir dir;
    auto whole = dir / "whole.mov";
    ASSERT_TRUE(writeTestMovie(whole, twelveSeconds()));
    auto fragments = testing::readMovieFragments(whole);
    ASSERT_TRUE(fragments && !fragments->empty());
    const auto& last = fragments->back();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / "capture.mov";
        std::filesystem::copy_file(whole, path, std::filesystem::copy_options::overwrite_existing);
        uint64_t from = c.inHeader ? last.offset : last.media;
        uint64_t to = c.inHeader ? last.media : last.end;
        std::filesystem::resize_file(
            path, from + 1 + static_cast<uint64_t>(c.share * static_cast<double>(to - from - 1)));
        auto info = probeMovie(path);
        ASSERT_TRUE(info) << info.error().message;
        ASSERT_NE(info->firstTrack(TrackKind::video), nullptr);
        EXPECT_GE(framesInSequence(path), 300) << "the first 10 s at 30 frames a second";

        auto sound = AudioReader::open(path, {});
        ASSERT_TRUE(sound) << sound.error().message;
        std::vector<float> tail(2 * 480);
        ASSERT_TRUE(sound->read(std::llround(9.9 * 48000), 480, tail.data()));
        float loudest = 0;
        for (float v : tail) {
            loudest = std::max(loudest, std::abs(v));
        }
        EXPECT_GT(loudest, 0.3f) << "the tone is still there at 9.9 s";
    }
}

// Fragments close on time, not on key frames, so most begin mid-group: seeks the editor
// makes into any fragment, in any order, must still land on the frame showing then, in a
// whole movie and in one cut short by a crash.
TEST(MovieFragmentsTest, SeeksLandOnTheRightFrameInEveryFragment) {
    TempDir dir;
    auto whole = dir / "whole.mov";
    ASSERT_TRUE(writeTestMovie(whole, twelveSeconds()));
    auto fragments = testing::readMovieFragments(whole);
    ASSERT_TRUE(fragments && fragments->size() == 3);
    auto cut = dir / "cut.mov";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, fragments->back().offset + 100);
    struct Case {
        double time;
        uint32_t frame;
    };
    const Case seeks[] = {
        {11.5, 345}, {5.1, 153}, {0.2, 6},    {9.99, 299}, {4.99, 149},
        {5.0, 150},  {7.0, 210}, {10.0, 300}, {2.5, 75},
    };
    for (const auto& [name, path, end] :
         {std::tuple("whole", whole, 360u), std::tuple("cut in the last header", cut, 300u)}) {
        SCOPED_TRACE(name);
        auto decoder = VideoDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().message;
        for (const auto& c : seeks) {
            SCOPED_TRACE(c.time);
            auto frame = decoder->frameAt(c.time);
            ASSERT_TRUE(frame && frame.value());
            EXPECT_EQ(testing::readFrameCode((*frame)->view()), std::min(c.frame, end - 1));
        }
    }
}

// The AAC encoder's start-up delay must not move either track: frame n shows at n / rate
// and the tone's sample k plays at k / 48,000 s, as in an unfragmented movie, so the video
// stays on the clock of the pointer and key log.
TEST(MovieFragmentsTest, FramesAndSoundKeepTheirTimes) {
    struct Case {
        const char* name;
        bool fragmented;
    };
    const Case cases[] = {{"fragmented", true}, {"unfragmented", false}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMovieSpec spec = twelveSeconds();
        spec.fragmented = c.fragmented;
        auto path = dir / "capture.mov";
        ASSERT_TRUE(writeTestMovie(path, spec));
        auto decoder = VideoDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().message;
        for (int n = 0; n < 360; ++n) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame && frame.value());
            ASSERT_NEAR((*frame)->pts(), n / 30.0, 1e-4) << "frame " << n;
        }
        auto sound = AudioReader::open(path, {});
        ASSERT_TRUE(sound) << sound.error().message;
        for (double at : {0.1, 5.5, 11.0}) {
            SCOPED_TRACE(at);
            int64_t start = std::llround(at * 48000);
            std::vector<float> got(2 * 480);
            ASSERT_TRUE(sound->read(start, 480, got.data()));
            double worst = 0;
            for (int64_t i = 0; i < 480; ++i) {
                worst = std::max(worst, std::abs(double(got[2 * i]) -
                                                 testing::toneSample(spec.audio[0], start + i)));
            }
            EXPECT_LT(worst, 0.03);
        }
    }
}

// A still screen gives pictures further apart than the nominal rate, and the sound decides
// where most fragments end: every picture keeps its own time across the fragments' ends,
// in a finished movie and in one whose writer never finished (the next fragment's first
// picture is not moved to where a nominal duration of the one before would end).
TEST(MovieFragmentsTest, PicturesFurtherApartThanTheRateKeepTheirTimes) {
    TempDir dir;
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "never finished");
        MovieWriterSettings settings;
        settings.container = Container::mov;
        settings.fragmented = true;
        settings.fragmentDuration = 1.5;
        settings.firstFragmentDuration = 0.1;
        VideoTrackSettings video;
        video.width = 64;
        video.height = 64;
        video.frameRate = 60;
        video.preset = "ultrafast";
        settings.video = video;
        settings.audio.push_back({});
        auto path = dir / "capture.mov";
        std::optional<MovieWriter> writer;
        {
            auto made = MovieWriter::create(path, settings);
            ASSERT_TRUE(made) << made.error().message;
            writer.emplace(std::move(made.value()));
        }
        std::vector<uint8_t> pixels(64 * 64 * 4, 40);
        ImageView view;
        view.format = PixelFormat::bgra;
        view.width = 64;
        view.height = 64;
        view.data[0] = pixels.data();
        view.stride[0] = 64 * 4;
        std::vector<float> sound(2 * 4800, 0.25f);
        const int steps = 50;  // a picture and 0.1 s of sound at a time, for 5 s
        for (int n = 0; n < steps; ++n) {
            ASSERT_TRUE(writer->writeVideo(view, n * 0.1));
            ASSERT_TRUE(writer->writeAudio(0, sound.data(), 4800, n * 0.1));
        }
        if (finished) {
            ASSERT_TRUE(writer->finish());
        }
        writer.reset();

        auto decoder = VideoDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().message;
        int decoded = 0;
        for (;; ++decoded) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!*frame) {
                break;
            }
            EXPECT_NEAR((*frame)->pts(), decoded * 0.1, 1e-4) << "picture " << decoded;
        }
        EXPECT_GE(decoded, finished ? steps : 30);
    }
}

TEST(MovieFragmentsTest, FragmentLengthsOutOfRangeAreRefused) {
    struct Case {
        const char* name;
        double seconds;
        bool accepted;
        double first = 0;
    };
    const Case cases[] = {
        {"five seconds", 5, true},
        {"half an hour", 1800, true},
        {"past the muxer's 32-bit microseconds", 2200, false},
        {"zero", 0, false},
        {"negative", -5, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"infinite", std::numeric_limits<double>::infinity(), false},
        {"beyond the muxer's clock", 1e20, false},
        {"a shorter first fragment", 2, true, 0.5},
        {"a first fragment as long as the others", 2, true, 2},
        {"a first fragment longer than the others", 2, false, 3},
        {"a negative first fragment", 2, false, -1},
        {"a first fragment of no number", 2, false, std::numeric_limits<double>::quiet_NaN()},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriterSettings settings;
        settings.container = Container::mov;
        settings.fragmented = true;
        settings.fragmentDuration = c.seconds;
        settings.firstFragmentDuration = c.first;
        settings.audio.push_back({});
        auto writer = MovieWriter::create(dir / "capture.mov", settings);
        ASSERT_EQ(writer.ok(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(writer.error().domain, kMediaErrorDomain);
            EXPECT_EQ(writer.error().code, static_cast<int>(MediaErrorCode::badArgument));
        }
    }
}

}  // namespace
}  // namespace vm::media
