#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "capture/capture_writer.h"
#include "fixtures/frame_code.h"
#include "fixtures/movie_fragments.h"
#include "fixtures/temp_dir.h"
#include "media/hardware_encoder.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {
namespace {

using testing::TempDir;

constexpr double kRate = 30;
constexpr double kSeconds = 6;

// Frame n: grey with its number drawn in, as the grabber would hand it over.
ScreenFrame screenFrame(PixelSize size, uint32_t n) {
    media::BgraImage image{size.width, size.height,
                           std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4,
                                                static_cast<uint8_t>(40 + n % 160))};
    testing::drawFrameCode(image, n);
    return ScreenFrame{size.width, size.height, std::move(image.pixels), 0};
}

// 1/30 s of a 440 Hz tone starting at frame n.
AudioChunk toneChunk(uint32_t n) {
    AudioChunk chunk;
    const int frames = AudioChunk::kSampleRate / static_cast<int>(kRate);
    for (int i = 0; i < frames; ++i) {
        double t = (static_cast<double>(n) * frames + i) / AudioChunk::kSampleRate;
        auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
        chunk.samples.insert(chunk.samples.end(), AudioChunk::kChannels, v);
    }
    return chunk;
}

// Screen movies take the machine's VAAPI HEVC encoder when the probe finds one and H.264
// otherwise; webcam movies (no bit rate) are always H.264. Either way the movie is in short
// fragments, the first shortest, and holds every frame written.
TEST(MovieFileWriterTest, ChoosesTheEncoderAndWritesShortFragments) {
    struct Case {
        const char* name;
        CaptureMovieSettings settings;
        const char* codec;
    };
    const PixelSize screen{640, 360};
    const bool hardware = media::hardwareHevcEncoder(screen.width, screen.height).ok();
    const Case cases[] = {
        {"screen with two sound tracks",
         {{}, screen, kRate, 12'000'000, 2.0, 2},
         hardware ? "hevc" : "h264"},
        {"webcam", {{}, {320, 240}, kRate, 0, 2.0, 0}, "h264"},
        {"screen of an odd size", {{}, {641, 361}, kRate, 12'000'000, 2.0, 1}, "h264"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureMovieSettings settings = c.settings;
        settings.path = dir / "capture.mov";
        auto writer = makeMovieFileWriter(settings);
        ASSERT_TRUE(writer) << writer.error().message;
        const auto frames = static_cast<uint32_t>(kSeconds * kRate);
        for (uint32_t n = 0; n < frames; ++n) {
            double pts = n / kRate;
            ASSERT_TRUE((*writer)->writeVideo(screenFrame(settings.size, n), pts));
            for (int track = 0; track < settings.audioTracks; ++track) {
                ASSERT_TRUE((*writer)->writeAudio(track, toneChunk(n), pts));
            }
        }
        ASSERT_TRUE((*writer)->finish());

        auto info = media::probeMovie(settings.path);
        ASSERT_TRUE(info) << info.error().message;
        const auto* video = info->firstTrack(media::TrackKind::video);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codec, c.codec);
        EXPECT_EQ(video->pixelWidth, settings.size.width);
        EXPECT_EQ(video->pixelHeight, settings.size.height);
        EXPECT_EQ(static_cast<int>(info->tracksOf(media::TrackKind::audio).size()),
                  settings.audioTracks);

        auto fragments = testing::readMovieFragments(settings.path);
        ASSERT_TRUE(fragments) << fragments.error().message;
        std::vector<double> starts = {0};
        for (double t = kCaptureFirstFragmentSeconds; t < kSeconds; t += kCaptureFragmentSeconds)
            starts.push_back(t);
        ASSERT_EQ(fragments->size(), starts.size()) << "a short first one, then the others";
        // A fragment takes the sample that reached its end, and a track with B-frames keeps
        // its decode times a few frames behind: a start may come up to 0.15 s late.
        for (size_t i = 1; i < starts.size(); ++i) {
            for (const auto& [track, start] : (*fragments)[i].starts) {
                SCOPED_TRACE("fragment " + std::to_string(i) + ", track " + std::to_string(track));
                EXPECT_GE(start, starts[i] - 0.05);
                EXPECT_LE(start, starts[i] + 0.15);
            }
        }
        double lastKey = 0;
        for (const auto& fragment : *fragments) {
            for (double key : fragment.keyFrames.at(1)) {
                EXPECT_LE(key - lastKey, settings.keyFrameInterval + 1e-6) << "key frame " << key;
                lastKey = key;
            }
        }
        EXPECT_GE(lastKey, kSeconds - settings.keyFrameInterval - 1e-6);

        auto decoder = media::VideoDecoder::open(settings.path);
        ASSERT_TRUE(decoder) << decoder.error().message;
        for (uint32_t n = 0; n < frames; ++n) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame && frame.value()) << "frame " << n;
            ASSERT_EQ(testing::readFrameCode((*frame)->view()), n);
        }
    }
}

// A recording whose process dies is never finished: what is on disk by then, every
// fragment closed so far, must read back whole; only the open fragment is lost. The first
// fragment closes early, so even a recording cut off within its first second keeps a part.
TEST(MovieFileWriterTest, AnUnfinishedMovieKeepsEveryClosedFragment) {
    struct Case {
        double written;  // seconds
        double kept;     // the closed fragments
    };
    const double lastClosed =
        kCaptureFirstFragmentSeconds +
        std::floor((12 - kCaptureFirstFragmentSeconds) / kCaptureFragmentSeconds) *
            kCaptureFragmentSeconds;
    const Case cases[] = {{12, lastClosed}, {0.8, kCaptureFirstFragmentSeconds}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.written) + " s written");
        TempDir dir;
        CaptureMovieSettings settings{dir / "capture.mov", {640, 360}, kRate, 12'000'000, 2.0, 1};
        {
            auto writer = makeMovieFileWriter(settings);
            ASSERT_TRUE(writer) << writer.error().message;
            for (uint32_t n = 0; n < c.written * kRate; ++n) {
                ASSERT_TRUE((*writer)->writeVideo(screenFrame(settings.size, n), n / kRate));
                ASSERT_TRUE((*writer)->writeAudio(0, toneChunk(n), n / kRate));
            }
        }
        auto info = media::probeMovie(settings.path);
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->tracksOf(media::TrackKind::audio).size(), 1u);
        auto decoder = media::VideoDecoder::open(settings.path);
        ASSERT_TRUE(decoder) << decoder.error().message;
        uint32_t frames = 0;
        for (;;) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!frame.value()) {
                break;
            }
            ASSERT_EQ(testing::readFrameCode((*frame)->view()), frames);
            ++frames;
        }
        EXPECT_GE(frames, c.kept * kRate) << "every closed fragment";
        EXPECT_LT(frames, (c.kept + kCaptureFragmentSeconds) * kRate) << "not the open one";
    }
}

}  // namespace
}  // namespace vm
