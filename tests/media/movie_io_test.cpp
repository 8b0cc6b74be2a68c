#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "fixtures/foreign_movies.h"
#include "fixtures/frame_code.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/audio_reader.h"
#include "media/media_error.h"
#include "media/movie_info.h"
#include "media/movie_writer.h"
#include "media/preview_proxy.h"
#include "media/still_image.h"
#include "media/video_decoder.h"
#include "support/special_files.h"

namespace vm::media {
namespace {

using testing::TempDir;
using testing::TestMovieSpec;
using testing::ToneSpec;
using testing::writeTestMovie;

std::optional<uint32_t> codeOf(const VideoFrame& frame) {
    return testing::readFrameCode(frame.view());
}

TEST(MovieWriterTest, WrittenMoviesProbeAsWritten) {
    struct Case {
        const char* name;
        TestMovieSpec spec;
        const char* codec;
        int displayWidth, displayHeight;
        int audioTracks;
    };
    auto spec = [](auto change) {
        TestMovieSpec s;
        s.duration = 1;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"mov h264", spec([](auto&) {}), "h264", 320, 240, 1},
        {"mp4 hevc 60", spec([](auto& s) {
             s.container = Container::mp4;
             s.codec = VideoCodec::hevc;
             s.frameRate = 60;
         }),
         "hevc", 320, 240, 1},
        {"fragmented mov", spec([](auto& s) { s.fragmented = true; }), "h264", 320, 240, 1},
        {"odd size", spec([](auto& s) {
             s.width = 321;
             s.height = 241;
         }),
         "h264", 321, 241, 1},
        {"turned a quarter", spec([](auto& s) { s.rotationDegrees = 90; }), "h264", 240, 320, 1},
        {"two audio tracks", spec([](auto& s) {
             s.audio.push_back(ToneSpec{880, 0.3f, 1});
         }),
         "h264", 320, 240, 2},
        {"no audio", spec([](auto& s) { s.audio.clear(); }), "h264", 320, 240, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / "movie";
        ASSERT_TRUE(writeTestMovie(path, c.spec));
        auto info = probeMovie(path);
        ASSERT_TRUE(info) << info.error().message;
        const TrackInfo* video = info->firstTrack(TrackKind::video);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codec, c.codec);
        EXPECT_EQ(video->pixelWidth, c.spec.width);
        EXPECT_EQ(video->pixelHeight, c.spec.height);
        SizeD shown = transformedSize(video->naturalSize, video->preferredTransform);
        EXPECT_EQ(std::lround(shown.width), c.displayWidth);
        EXPECT_EQ(std::lround(shown.height), c.displayHeight);
        EXPECT_NEAR(video->frameRate, c.spec.frameRate, 0.01);
        EXPECT_EQ(static_cast<int>(info->tracksOf(TrackKind::audio).size()), c.audioTracks);
        ASSERT_TRUE(info->duration);
        EXPECT_NEAR(*info->duration, c.spec.duration, 0.03);
    }
}

TEST(MovieWriterTest, AudioOnlyMovieHasNoVideoTrack) {
    TempDir dir;
    TestMovieSpec spec;
    spec.video = false;
    spec.duration = 1.5;
    ASSERT_TRUE(writeTestMovie(dir / "tone.m4a", spec));
    auto info = probeMovie(dir / "tone.m4a");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->firstTrack(TrackKind::video), nullptr);
    ASSERT_NE(info->firstTrack(TrackKind::audio), nullptr);
    EXPECT_EQ(info->firstTrack(TrackKind::audio)->sampleRate, 48000);
    EXPECT_NEAR(info->duration.value_or(0), 1.5, 0.03);
    auto decoder = VideoDecoder::open(dir / "tone.m4a");
    ASSERT_FALSE(decoder);
    EXPECT_EQ(decoder.error().code, static_cast<int>(MediaErrorCode::noSuchTrack));
}

TEST(MovieWriterTest, RefusesWhatItCannotWrite) {
    TempDir dir;
    MovieWriterSettings tiny;
    tiny.video = VideoTrackSettings{VideoCodec::h264, 1, 1};
    EXPECT_FALSE(MovieWriter::create(dir / "a.mp4", tiny));
    MovieWriterSettings empty;
    EXPECT_FALSE(MovieWriter::create(dir / "b.mp4", empty));
    EXPECT_FALSE(MovieWriter::create(
        dir / "missing" / "folder" / "c.mp4",
        MovieWriterSettings{Container::mp4, false, {}, {AudioTrackSettings{}}}));

    MovieWriterSettings ok;
    ok.video = VideoTrackSettings{VideoCodec::h264, 64, 64};
    auto writer = MovieWriter::create(dir / "d.mp4", ok);
    ASSERT_TRUE(writer);
    BgraImage image{64, 64, std::vector<uint8_t>(64 * 64 * 4, 128)};
    ASSERT_TRUE(writer->writeVideo(image.view(), 0.5));
    EXPECT_FALSE(writer->writeVideo(image.view(), 0.5)) << "times must rise";
    EXPECT_FALSE(writer->writeAudio(0, nullptr, 0)) << "there is no audio track";
    ASSERT_TRUE(writer->finish());
    EXPECT_FALSE(writer->writeVideo(image.view(), 1.0));
    EXPECT_FALSE(writer->finish());
}

TEST(VideoDecoderTest, DecodesEveryFrameInOrderWithItsTime) {
    struct Case {
        const char* name;
        VideoCodec codec;
        double frameRate;
        int threads;
    };
    const Case cases[] = {
        {"h264 30 threaded", VideoCodec::h264, 30, 0},
        {"h264 25 one thread", VideoCodec::h264, 25, 1},
        {"hevc 60 threaded", VideoCodec::hevc, 60, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMovieSpec spec;
        spec.codec = c.codec;
        spec.frameRate = c.frameRate;
        spec.duration = 1;
        ASSERT_TRUE(writeTestMovie(dir / "m.mov", spec));
        auto decoder = VideoDecoder::open(dir / "m.mov", {c.threads, std::nullopt});
        ASSERT_TRUE(decoder);
        int n = 0;
        for (;; ++n) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!frame.value()) {
                break;
            }
            EXPECT_EQ(frame.value()->format(), PixelFormat::yuv420p);
            EXPECT_EQ(codeOf(**frame), static_cast<uint32_t>(n));
            EXPECT_NEAR(frame.value()->pts(), n / c.frameRate, 1e-6);
        }
        EXPECT_EQ(n, static_cast<int>(c.frameRate));
    }
}

TEST(VideoDecoderTest, FrameAtGivesTheFrameShowingAtAnyTimeInAnyOrder) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 12;  // several key-frame intervals, so seeks are real seeks
    ASSERT_TRUE(writeTestMovie(dir / "m.mov", spec));
    auto decoder = VideoDecoder::open(dir / "m.mov");
    ASSERT_TRUE(decoder);
    struct Case {
        double time;
        uint32_t frame;
    };
    const Case cases[] = {
        {0.0, 0},  {0.5, 15},    {0.51, 15},  {1.0, 30}, {9.99, 299}, {4.0, 120},
        {-1.0, 0}, {11.99, 359}, {30.0, 359}, {0.0, 0},  {6.02, 180}, {6.04, 181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        auto frame = decoder->frameAt(c.time);
        ASSERT_TRUE(frame) << frame.error().message;
        ASSERT_TRUE(frame.value());
        EXPECT_EQ(codeOf(**frame), c.frame);
    }
}

TEST(VideoDecoderTest, FrameAtTickComparesExactlyWithFrameTimes) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 1;
    ASSERT_TRUE(writeTestMovie(dir / "m.mov", spec));
    auto decoder = VideoDecoder::open(dir / "m.mov");
    ASSERT_TRUE(decoder);
    // At 30 frames per second frame n starts at tick 1,600 n of 48,000.
    struct Case {
        int64_t tick;
        uint32_t frame;
    };
    const Case cases[] = {
        {1600 * 7, 7}, {1600 * 7 - 1, 6}, {1600 * 8 - 1, 7}, {1600 * 8, 8}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        auto frame = decoder->frameAtTick(c.tick, 48000);
        ASSERT_TRUE(frame && frame.value());
        EXPECT_EQ(codeOf(**frame), c.frame);
    }
}

TEST(VideoDecoderTest, OddSizedPicturesComeOutAs420AndConvert) {
    TempDir dir;
    TestMovieSpec spec;
    spec.width = 201;
    spec.height = 99;
    spec.duration = 0.5;
    ASSERT_TRUE(writeTestMovie(dir / "odd.mov", spec));
    auto decoder = VideoDecoder::open(dir / "odd.mov");
    ASSERT_TRUE(decoder);
    auto frame = decoder->frameAt(0.2);
    ASSERT_TRUE(frame && frame.value());
    EXPECT_EQ(frame.value()->format(), PixelFormat::yuv420p);
    EXPECT_EQ(frame.value()->width(), 201);
    EXPECT_EQ(codeOf(**frame), 6u);
    auto bgra = convertToBgra(frame.value()->view(), 201, 99);
    ASSERT_TRUE(bgra);
    EXPECT_EQ(testing::readFrameCode(bgra->view()), 6u);
}

// Every reader of decoded frames takes video levels (luma 16–235): a movie with full-range
// levels comes out of the decoder at video levels, not as if its levels were video levels.
TEST(VideoDecoderTest, FullRangePicturesComeOutAtVideoLevels) {
    TempDir dir;
    // An even grey of 40 in every channel: luma 40 at full range, 50 at video levels.
    ASSERT_TRUE(
        testing::runFfmpeg("-f lavfi -i color=c=0x282828:s=64x48:d=0.5:r=10 "
                           "-pix_fmt yuvj420p -c:v libx264 '" +
                           (dir / "full.mp4").string() + "'"));
    auto decoder = VideoDecoder::open(dir / "full.mp4");
    ASSERT_TRUE(decoder);
    auto frame = decoder->frameAt(0.2);
    ASSERT_TRUE(frame && frame.value());
    const ImageView view = frame.value()->view();
    EXPECT_FALSE(view.fullRange);
    EXPECT_NEAR(view.data[0][24 * view.stride[0] + 32], 50, 2);
    auto bgra = convertToBgra(view, 64, 48);
    ASSERT_TRUE(bgra);
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(bgra->pixels[(24 * 64 + 32) * 4 + channel], 40, 3) << channel;
    }
}

TEST(VideoDecoderTest, FramesOutliveTheirDecoder) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 0.5;
    ASSERT_TRUE(writeTestMovie(dir / "m.mov", spec));
    std::vector<VideoFrame> kept;
    {
        auto decoder = VideoDecoder::open(dir / "m.mov");
        ASSERT_TRUE(decoder);
        while (auto frame = decoder->next()) {
            if (!frame.value()) {
                break;
            }
            kept.push_back(**frame);
        }
    }
    ASSERT_EQ(kept.size(), 15u);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(codeOf(kept[i]), static_cast<uint32_t>(i));
    }
}

TEST(MovieInputTest, BadFilesGiveErrorsNotCrashes) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 2;
    ASSERT_TRUE(writeTestMovie(dir / "good.mov", spec));
    auto size = std::filesystem::file_size(dir / "good.mov");
    std::filesystem::copy_file(dir / "good.mov", dir / "truncated.mov");
    std::filesystem::resize_file(dir / "truncated.mov", size / 2);
    std::ofstream(dir / "empty.mov").close();
    std::ofstream(dir / "text.mov") << "this is not a movie at all\n";

    struct Case {
        const char* file;
        bool probes;
    };
    const Case cases[] = {{"missing.mov", false},
                          {"empty.mov", false},
                          {"text.mov", false},
                          {"truncated.mov", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto info = probeMovie(dir / c.file);
        EXPECT_EQ(static_cast<bool>(info), c.probes);
        if (!info) {
            EXPECT_FALSE(info.error().message.empty());
        }
        EXPECT_FALSE(VideoDecoder::open(dir / c.file));
        EXPECT_FALSE(AudioReader::open(dir / c.file, {}));
    }
}

TEST(MovieInputTest, SpecialFilesAreRefusedBeforeFFmpegOpensThem) {
    using namespace std::chrono_literals;
    TempDir dir;
    const std::filesystem::path movie = dir / "capture.mov";
    for (const auto& c : testing::specialFileCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::makeSpecialFile(movie, c.kind));
        EXPECT_TRUE(testing::returnsWithin(
            10s,
            [&] {
                auto info = probeMovie(movie);
                ASSERT_FALSE(info);
                EXPECT_NE(info.error().message.find(c.mentions), std::string::npos)
                    << info.error().message;
                EXPECT_FALSE(VideoDecoder::open(movie));
                EXPECT_FALSE(AudioReader::open(movie, {}));
                EXPECT_FALSE(stillImage(movie, 0, 64, 64));
            },
            {movie}));
    }
}

TEST(MovieInputTest, TruncatedFragmentedMovieReadsUpToTheCut) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 6;
    spec.fragmented = true;
    ASSERT_TRUE(writeTestMovie(dir / "capture.mov", spec));
    std::filesystem::resize_file(dir / "capture.mov",
                                 std::filesystem::file_size(dir / "capture.mov") * 2 / 3);
    auto decoder = VideoDecoder::open(dir / "capture.mov");
    ASSERT_TRUE(decoder) << decoder.error().message;
    int frames = 0;
    for (;;) {
        auto frame = decoder->next();
        if (!frame || !frame.value()) {
            break;
        }
        EXPECT_EQ(codeOf(**frame), static_cast<uint32_t>(frames));
        ++frames;
    }
    EXPECT_GE(frames, 60);
    EXPECT_LT(frames, 180);
}

TEST(AudioReaderTest, DecodesTheToneAtTheRightPlace) {
    struct Case {
        const char* name;
        ToneSpec tone;
        AudioFormat out;
    };
    const Case cases[] = {
        {"stereo 48k", ToneSpec{440, 0.5f, 2, 48000}, {48000, 2}},
        {"mono spread to stereo", ToneSpec{440, 0.5f, 1, 48000}, {48000, 2}},
        {"stereo folded to mono", ToneSpec{440, 0.5f, 2, 48000}, {48000, 1}},
        {"44.1k resampled", ToneSpec{440, 0.5f, 2, 44100}, {48000, 2}},
        {"late start", ToneSpec{440, 0.5f, 2, 48000, 0.5}, {48000, 2}},
        {"to 22050 mono", ToneSpec{440, 0.5f, 2, 48000}, {22050, 1}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestMovieSpec spec;
        spec.video = false;
        spec.duration = 2;
        spec.audio = {c.tone};
        ASSERT_TRUE(writeTestMovie(dir / "a.m4a", spec));
        auto reader = AudioReader::open(dir / "a.m4a", c.out);
        ASSERT_TRUE(reader);
        // Windows read out of order: forward, back, and far ahead.
        for (double at : {0.25, 1.5, 0.75, 0.05, 1.9}) {
            SCOPED_TRACE(at);
            int64_t start = std::llround(at * c.out.sampleRate);
            std::vector<float> got(static_cast<size_t>(480) * c.out.channels);
            ASSERT_TRUE(reader->read(start, 480, got.data()));
            ToneSpec expected = c.tone;
            expected.sampleRate = c.out.sampleRate;
            double worst = 0;
            for (int64_t i = 0; i < 480; ++i) {
                for (int ch = 0; ch < c.out.channels; ++ch) {
                    worst = std::max(worst, std::abs(double(got[i * c.out.channels + ch]) -
                                                     testing::toneSample(expected, start + i)));
                }
            }
            EXPECT_LT(worst, 0.03);
        }
    }
}

TEST(AudioReaderTest, ReadsSilenceOutsideTheTrack) {
    TempDir dir;
    TestMovieSpec spec;
    spec.video = false;
    spec.duration = 1;
    ASSERT_TRUE(writeTestMovie(dir / "a.m4a", spec));
    auto reader = AudioReader::open(dir / "a.m4a", {});
    ASSERT_TRUE(reader);
    std::vector<float> got(2000, 1.0f);
    ASSERT_TRUE(reader->read(48000 * 5, 1000, got.data()));
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), 0.0f);
    ASSERT_TRUE(reader->read(-1000, 1000, got.data()));
    EXPECT_EQ(*std::max_element(got.begin(), got.end()), 0.0f);
}

// The loudest sample of frames [from, to) seconds of a reader's output.
float peakOf(AudioReader& reader, AudioFormat format, double from, double to) {
    const auto start = static_cast<int64_t>(from * format.sampleRate);
    const auto count = static_cast<int64_t>((to - from) * format.sampleRate);
    std::vector<float> samples(static_cast<size_t>(count * format.channels));
    EXPECT_TRUE(reader.read(start, count, samples.data()));
    float peak = 0;
    for (float v : samples) {
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

TEST(AudioReaderTest, FollowsTheSoundWhenItsChannelCountChangesMidStream) {
    TempDir dir;
    ASSERT_TRUE(testing::writeChannelSwitchMovie(dir / "switch.ts", 1.5));
    auto info = probeMovie(dir / "switch.ts");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->tracksOf(TrackKind::audio).at(0).channels, 6) << "5.1 as the file starts";
    for (AudioFormat format : {AudioFormat{48000, 2}, AudioFormat{22050, 1}}) {
        SCOPED_TRACE(format.channels);
        auto reader = AudioReader::open(dir / "switch.ts", format);
        ASSERT_TRUE(reader);
        // In order through the switch, then back into the 5.1 part and forward again.
        for (auto [from, to] : {std::pair{0.2, 1.2}, {1.7, 2.8}, {0.3, 0.6}, {2.0, 2.5}}) {
            SCOPED_TRACE(from);
            EXPECT_GT(peakOf(*reader, format, from, to), 0.01f);
        }
    }
}

TEST(AudioReaderTest, ReadsPastTheEndOfTheSoundAreSilenceWithoutReadingTheFile) {
    TempDir dir;
    for (const char* name : {"short.mkv", "short.webm"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testing::writeShortSoundMovie(dir / name, 2, 40));
        const AudioFormat format{22050, 1};
        auto reader = AudioReader::open(dir / name, format);
        ASSERT_TRUE(reader);
        EXPECT_GT(peakOf(*reader, format, 0, 2.5), 0.03f);
        ASSERT_TRUE(reader->endFrame());
        EXPECT_NEAR(static_cast<double>(*reader->endFrame()) / format.sampleRate, 2, 0.05);
        // From here on the kernel reports every read of the file.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir / name).c_str(), IN_ACCESS), 0);
        for (double at : {3.0, 30.0, 20.0, 39.0}) {
            SCOPED_TRACE(at);
            std::vector<float> block(1024, 1.0f);
            ASSERT_TRUE(reader->read(static_cast<int64_t>(at * 22050), 1024, block.data()));
            EXPECT_EQ(*std::max_element(block.begin(), block.end()), 0.0f);
        }
        char event[sizeof(inotify_event) + NAME_MAX + 1];
        EXPECT_LT(::read(watch, event, sizeof event), 0) << "the file was read again";
        ::close(watch);
    }
}

// Reads within a gap in the sound, once the reader has decoded past its start, are silence
// that needs no further reading of the file; the sound after the gap is where its
// timestamps put it.
TEST(AudioReaderTest, AGapInTheSoundIsSilenceReadOnce) {
    TempDir dir;
    ASSERT_TRUE(testing::writeSoundGapMovie(dir / "gap.mkv", 10, 5, 25));
    const AudioFormat format{22050, 1};
    auto reader = AudioReader::open(dir / "gap.mkv", format);
    ASSERT_TRUE(reader);
    // Block by block as the analysis reads, up to and across the gap's start.
    const int64_t block = 1024;
    std::vector<float> samples(block);
    float before = 0;
    int64_t at = 0;
    for (; at < static_cast<int64_t>(5.5 * format.sampleRate); at += block) {
        ASSERT_TRUE(reader->read(at, block, samples.data()));
        if (at + block <= 5 * format.sampleRate) {
            before = std::max(before, *std::max_element(samples.begin(), samples.end()));
        }
    }
    EXPECT_NEAR(before, 0.5f, 0.05f);
    // From here on the kernel reports every read of the file.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "gap.mkv").c_str(), IN_ACCESS), 0);
    for (; at < static_cast<int64_t>(29.5 * format.sampleRate); at += block) {
        std::fill(samples.begin(), samples.end(), 1.0f);
        ASSERT_TRUE(reader->read(at, block, samples.data()));
        ASSERT_EQ(*std::max_element(samples.begin(), samples.end()), 0.0f) << at;
    }
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    EXPECT_LT(::read(watch, event, sizeof event), 0) << "the gap was read from the file";
    ::close(watch);
    // The reader tells where the silence it knows of ends, so a reader of it can move on.
    const double soundAt = static_cast<double>(reader->soundFrom(at)) / format.sampleRate;
    EXPECT_NEAR(soundAt, 30, 0.05);
    EXPECT_EQ(reader->soundFrom(31 * format.sampleRate), 31 * format.sampleRate);
    EXPECT_NEAR(peakOf(*reader, format, 30.2, 34.8), 0.5f, 0.05f) << "the tone after the gap";
    EXPECT_LT(peakOf(*reader, format, 29.0, 29.9), 0.02f);
    ASSERT_TRUE(reader->read(40 * format.sampleRate, block, samples.data()));
    EXPECT_EQ(reader->soundFrom(40 * format.sampleRate), std::numeric_limits<int64_t>::max())
        << "past the end of the sound";
}

// A transport stream's timestamps count on a clock that was running before the recording
// began: every reader works from the movie's own start, with its picture and sound in step,
// whichever of its tracks starts first.
TEST(MovieInputTest, TransportStreamsPlayFromTheirOwnStart) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 3;
    spec.audio = {ToneSpec(440, 0.5f, 2, 48000, 1.0)};
    ASSERT_TRUE(writeTestMovie(dir / "source.mov", spec));
    struct Case {
        const char* name;
        double clockOffset;
        double soundDelay;
    };
    const Case cases[] = {
        {"the ffmpeg tool's clock start", 0, 0},
        {"a clock at 1,000 s", 1000, 0},
        {"sound starting half a second after the picture", 1000, 0.5},
        // 33 bits of 90 kHz wrap at 95,443.7 s: the first frames come a third of a second
        // before the wrap, stamped before 0 once FFmpeg has unwrapped the clock.
        {"a clock that wraps a third of a second in", 95442, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = dir / (std::to_string(&c - cases) + ".ts");
        ASSERT_TRUE(testing::writeTransportStreamCopy(dir / "source.mov", movie, c.clockOffset,
                                                      c.soundDelay));
        auto info = probeMovie(movie);
        ASSERT_TRUE(info && info->duration);
        EXPECT_NEAR(*info->duration, 3 + c.soundDelay, 0.1);
        for (const auto& track : info->tracks) {
            EXPECT_NEAR(track.duration.value_or(0), 3 + (track.index == 1 ? c.soundDelay : 0),
                        0.15);
        }

        auto decoder = VideoDecoder::open(movie);
        ASSERT_TRUE(decoder);
        auto first = decoder->next();
        ASSERT_TRUE(first && first.value());
        EXPECT_EQ(codeOf(*first.value()), 0u);
        // The sound may start a codec's delay before the picture, no more.
        const double start = first.value()->pts();
        EXPECT_GE(start, 0);
        EXPECT_LT(start, 0.05);
        for (uint32_t n : {60u, 89u, 15u}) {
            SCOPED_TRACE(n);
            auto frame = decoder->frameAt(start + (n + 0.5) / 30);
            ASSERT_TRUE(frame && frame.value());
            EXPECT_EQ(codeOf(*frame.value()), n);
        }
        auto still = stillImage(movie, start + 60.5 / 30, 320, 240);
        ASSERT_TRUE(still);
        EXPECT_EQ(testing::readFrameCode(still->view()), 60u);

        // The tone starts with frame 30 (and later by the sound's delay).
        const AudioFormat format{48000, 2};
        auto reader = AudioReader::open(movie, format);
        ASSERT_TRUE(reader);
        const double onset = start + 1 + c.soundDelay;
        EXPECT_LT(peakOf(*reader, format, onset - 0.5, onset - 0.1), 0.02f);
        EXPECT_NEAR(peakOf(*reader, format, onset + 0.1, onset + 0.5), 0.5f, 0.05f);

        // The preview's copy keeps the frames' times.
        auto proxy = PreviewProxy::make(movie, {});
        ASSERT_TRUE(proxy);
        auto copy = VideoDecoder::open(*proxy);
        ASSERT_TRUE(copy);
        auto copied = copy->next();
        ASSERT_TRUE(copied && copied.value());
        EXPECT_NEAR(copied.value()->pts(), start, 0.001);
    }
}

TEST(MovieInputTest, StatedDurationsNeverRunPastThePackets) {
    TempDir dir;
    TestMovieSpec spec;
    spec.duration = 3;
    ASSERT_TRUE(writeTestMovie(dir / "unknown.mov", spec));
    ASSERT_TRUE(testing::claimUnknownMp4Duration(dir / "unknown.mov"));
    ASSERT_TRUE(testing::writeShortSoundMovie(dir / "claims.mkv", 3, 3));
    ASSERT_TRUE(testing::claimMatroskaDuration(dir / "claims.mkv", 1e9));
    ASSERT_TRUE(writeTestMovie(dir / "honest.mov", spec));
    for (const char* name : {"unknown.mov", "claims.mkv", "honest.mov"}) {
        SCOPED_TRACE(name);
        auto info = probeMovie(dir / name);
        ASSERT_TRUE(info);
        ASSERT_TRUE(info->duration);
        EXPECT_NEAR(*info->duration, 3, 0.1);
        for (const auto& track : info->tracks) {
            EXPECT_LE(track.duration.value_or(0), 3.1);
        }
    }
}

// A packet stamped hours or days past the rest ends the movie where the rest ends; a
// pause shorter than that (a still screen, a hole in the sound) is part of the movie.
TEST(MovieInputTest, FarOffPacketsEndTheMovieWhereTheRestEnds) {
    struct Case {
        const char* name;
        std::filesystem::path movie;
        std::optional<double> end;
    };
    TempDir dir;
    const auto movie = [&](const char* name, Container container, std::optional<double> last) {
        TestMovieSpec spec;
        spec.duration = 2;
        spec.container = container;
        spec.lastFrameAt = last;
        const auto path = dir / name;
        EXPECT_TRUE(writeTestMovie(path, spec));
        return path;
    };
    ASSERT_TRUE(testing::writeSoundGapMovie(dir / "sound-gap.mkv", 2, 1, 5));
    const Case cases[] = {
        {"last frame three hours on", movie("far.mov", Container::mov, 3 * 3600.0), 2.0},
        {"last frame three hours on, MP4", movie("far.mp4", Container::mp4, 3 * 3600.0), 2.0},
        {"last frame twenty minutes on", movie("still.mov", Container::mov, 1200.0), std::nullopt},
        {"every frame in its place", movie("honest.mov", Container::mov, std::nullopt),
         std::nullopt},
        {"a hole in the sound", dir / "sound-gap.mkv", std::nullopt},
        // Four video packets 335,544 s apart after 0.2 s of sound and one frame.
        {"fragment with far-off packets",
         std::filesystem::path(VELLOMARK_FIXTURE_FILES) / "late-packet-fragment.mp4", 0.208},
        {"no movie", dir / "missing.mov", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto end = endBeforeFarOffPackets(c.movie);
        ASSERT_EQ(end.has_value(), c.end.has_value());
        if (c.end) {
            EXPECT_NEAR(*end, *c.end, 0.01);
        }
    }
}

TEST(AudioReaderTest, DamagedPacketsDoNotEndTheRead) {
    TempDir dir;
    TestMovieSpec spec;
    spec.video = false;
    spec.duration = 3;
    ASSERT_TRUE(writeTestMovie(dir / "a.m4a", spec));
    // Scramble the middle third of the sound data: the packets there no longer decode.
    std::fstream file(dir / "a.m4a", std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t type = bytes.find("mdat");
    ASSERT_TRUE(type != std::string::npos && type >= 4);
    size_t boxSize = 0;
    for (size_t i = type - 4; i < type; ++i) {
        boxSize = boxSize << 8 | static_cast<uint8_t>(bytes[i]);
    }
    ASSERT_GT(boxSize, 8u) << "a 32-bit box size";
    ASSERT_LE(type - 4 + boxSize, bytes.size());
    const size_t from = type - 4 + boxSize / 3;
    const size_t to = type - 4 + boxSize * 2 / 3;
    uint32_t noise = 12345;
    for (size_t i = from; i < to; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(noise >> 24);
    }
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();

    auto reader = AudioReader::open(dir / "a.m4a", {});
    ASSERT_TRUE(reader);
    std::vector<float> window(2 * 4800);
    for (int64_t start = 0; start < 3 * 48000; start += 4800) {
        auto read = reader->read(start, 4800, window.data());
        ASSERT_TRUE(read) << "at frame " << start << ": " << read.error().message;
    }
    // The undamaged start and end still hold the tone where it belongs.
    for (double at : {0.2, 2.7}) {
        SCOPED_TRACE(at);
        const int64_t start = std::llround(at * 48000);
        ASSERT_TRUE(reader->read(start, 4800, window.data()));
        double worst = 0;
        for (int64_t i = 0; i < 4800; ++i) {
            worst = std::max(worst, std::abs(double(window[2 * i]) -
                                             testing::toneSample(ToneSpec{}, start + i)));
        }
        EXPECT_LT(worst, 0.03);
    }
}

TEST(MovieWriterTest, AudioTimesInsertSilenceOrDropOverlap) {
    TempDir dir;
    MovieWriterSettings settings;
    settings.audio = {AudioTrackSettings{}};
    auto writer = MovieWriter::create(dir / "a.m4a", settings);
    ASSERT_TRUE(writer);
    std::vector<float> tone(48000 * 2);
    ToneSpec spec;
    for (int i = 0; i < 48000; ++i) {
        tone[2 * i] = tone[2 * i + 1] = testing::toneSample(spec, i);
    }
    // A second of tone, then a second of tone stamped at 2 s: a second of silence between.
    ASSERT_TRUE(writer->writeAudio(0, tone.data(), 48000, 0.0));
    ASSERT_TRUE(writer->writeAudio(0, tone.data(), 48000, 2.0));
    ASSERT_TRUE(writer->finish());
    auto reader = AudioReader::open(dir / "a.m4a", {});
    ASSERT_TRUE(reader);
    std::vector<float> window(2 * 4800);
    ASSERT_TRUE(reader->read(48000 + 19200, 4800, window.data()));
    EXPECT_LT(*std::max_element(window.begin(), window.end()), 0.01f);
    ASSERT_TRUE(reader->read(2 * 48000 + 4800, 4800, window.data()));
    EXPECT_GT(*std::max_element(window.begin(), window.end()), 0.45f);
    auto info = probeMovie(dir / "a.m4a");
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration.value_or(0), 3.0, 0.03);
}

}  // namespace
}  // namespace vm::media

namespace vm::media {
namespace {

// Pictures reach the writer in every layout the layer knows; each must come back with its
// frame code and the colours it went in with.
// The 15 pictures of a half-second 320 × 240 test movie written in `dir`, each with its frame
// code; none when the movie cannot be written or read.
std::vector<VideoFrame> codedFrames(const TempDir& dir) {
    TestMovieSpec spec;
    spec.duration = 0.5;
    spec.audio.clear();
    std::vector<VideoFrame> frames;
    if (!writeTestMovie(dir / "source.mov", spec)) {
        return frames;
    }
    auto decoder = VideoDecoder::open(dir / "source.mov");
    while (decoder) {
        auto frame = decoder->next();
        if (!frame || !frame.value()) {
            break;
        }
        frames.push_back(**frame);
    }
    return frames;
}

TEST(MovieWriterTest, TakesPicturesInEveryLayout) {
    TempDir dir;
    const std::vector<VideoFrame> frames = codedFrames(dir);
    ASSERT_EQ(frames.size(), 15u);

    for (PixelFormat format : {PixelFormat::yuv420p, PixelFormat::nv12, PixelFormat::bgra}) {
        SCOPED_TRACE(static_cast<int>(format));
        MovieWriterSettings settings;
        settings.video = VideoTrackSettings{VideoCodec::h264, 320, 240};
        auto writer = MovieWriter::create(dir / "copy.mp4", settings);
        ASSERT_TRUE(writer);
        for (size_t i = 0; i < frames.size(); ++i) {
            ImageView view = frames[i].view();
            BgraImage bgra;
            std::vector<uint8_t> nv12;
            if (format == PixelFormat::bgra) {
                bgra = convertToBgra(view, view.width, view.height).value();
                view = bgra.view();
            } else if (format == PixelFormat::nv12) {
                // Interleave the two chroma planes into one, as capture hardware delivers.
                int cw = (view.width + 1) / 2, ch = (view.height + 1) / 2;
                nv12.resize(static_cast<size_t>(cw) * ch * 2);
                for (int y = 0; y < ch; ++y) {
                    for (int x = 0; x < cw; ++x) {
                        nv12[(y * cw + x) * 2] = view.data[1][y * view.stride[1] + x];
                        nv12[(y * cw + x) * 2 + 1] = view.data[2][y * view.stride[2] + x];
                    }
                }
                view.format = PixelFormat::nv12;
                view.data[1] = nv12.data();
                view.stride[1] = cw * 2;
                view.data[2] = nullptr;
                view.stride[2] = 0;
            }
            ASSERT_TRUE(writer->writeVideo(view, static_cast<double>(i) / 30));
        }
        ASSERT_TRUE(writer->finish());
        auto copy = VideoDecoder::open(dir / "copy.mp4");
        ASSERT_TRUE(copy);
        for (uint32_t n = 0; n < frames.size(); ++n) {
            auto frame = copy->next();
            ASSERT_TRUE(frame && frame.value());
            EXPECT_EQ(codeOf(**frame), n);
        }
        // The moving square is drawn in B 40, G 200, R 230: it must keep its colour.
        auto still = convertToBgra(frames[5].view(), 320, 240).value();
        auto again = copy->frameAt(5 / 30.0);
        ASSERT_TRUE(again && again.value());
        auto back = convertToBgra(again.value()->view(), 320, 240).value();
        int worst = 0;
        for (size_t i = 0; i < still.pixels.size(); i += 4 * 97) {
            for (int c = 0; c < 3; ++c) {
                worst =
                    std::max(worst, std::abs(int(still.pixels[i + c]) - int(back.pixels[i + c])));
            }
        }
        EXPECT_LT(worst, 40);
        // Frame 5 has the square at x 35…75, y 100…140; its middle keeps the drawn colour.
        const uint8_t* p = &back.pixels[(120 * 320 + 55) * 4];
        EXPECT_NEAR(p[0], 40, 12);
        EXPECT_NEAR(p[1], 200, 12);
        EXPECT_NEAR(p[2], 230, 12);
    }
}

}  // namespace
}  // namespace vm::media

namespace vm::media {
namespace {

TEST(MovieWriterTest, OneEncoderPictureDrawnAgainForEveryFrameKeepsEachFrame) {
    // The picture's pixels go to the encoder without a copy; drawing the next frame into the
    // same picture must not change a frame already handed over. A writer of another size
    // converts the picture as it would a view.
    TempDir dir;
    const std::vector<VideoFrame> frames = codedFrames(dir);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_FALSE(EncoderPicture::make(321, 240)) << "4:2:0 needs an even size";
    for (int width : {320, 160}) {
        SCOPED_TRACE(width);
        MovieWriterSettings settings;
        settings.video = VideoTrackSettings{VideoCodec::h264, width, width * 3 / 4};
        auto writer = MovieWriter::create(dir / "copy.mp4", settings);
        ASSERT_TRUE(writer);
        auto picture = EncoderPicture::make(320, 240);
        ASSERT_TRUE(picture);
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(picture->makeWritable());
            const ImageView from = frames[i].view();
            ASSERT_EQ(from.format, PixelFormat::yuv420p);
            for (int p = 0; p < 3; ++p) {
                const int rows = p == 0 ? 240 : 120, bytes = p == 0 ? 320 : 160;
                for (int y = 0; y < rows; ++y) {
                    std::copy_n(from.data[p] + y * from.stride[p], bytes,
                                picture->plane(p) + y * picture->stride(p));
                }
            }
            ASSERT_TRUE(writer->writeVideo(*picture, static_cast<double>(i) / 30));
        }
        ASSERT_TRUE(writer->finish());
        auto copy = VideoDecoder::open(dir / "copy.mp4");
        ASSERT_TRUE(copy);
        for (uint32_t n = 0; n < frames.size(); ++n) {
            auto frame = copy->next();
            ASSERT_TRUE(frame && frame.value());
            if (width == 320) {
                EXPECT_EQ(codeOf(**frame), n);
            }
            EXPECT_EQ(frame.value()->width(), width);
        }
    }
}

TEST(MovieWriterTest, ALateFirstPictureStartsTheVideoLate) {
    TempDir dir;
    MovieWriterSettings settings;
    settings.container = Container::mov;
    settings.video = VideoTrackSettings{VideoCodec::h264, 64, 64};
    auto writer = MovieWriter::create(dir / "late.mov", settings);
    ASSERT_TRUE(writer);
    BgraImage image{64, 64, std::vector<uint8_t>(64 * 64 * 4, 200)};
    for (int n = 0; n < 10; ++n) {
        ASSERT_TRUE(writer->writeVideo(image.view(), 0.5 + n / 30.0));
    }
    ASSERT_TRUE(writer->finish());
    auto decoder = VideoDecoder::open(dir / "late.mov");
    ASSERT_TRUE(decoder);
    auto first = decoder->next();
    ASSERT_TRUE(first && first.value());
    EXPECT_NEAR(first.value()->pts(), 0.5, 1e-3);
}

}  // namespace
}  // namespace vm::media

namespace vm::media {
namespace {

// A small movie written in fragments as the recorder writes them: 64 × 64 pictures at `rate`
// and one sound track.
MovieWriterSettings fragmentedCaptureSettings(double rate) {
    MovieWriterSettings settings;
    settings.container = Container::mov;
    settings.fragmented = true;
    settings.fragmentDuration = 1.5;
    settings.firstFragmentDuration = 0.1;
    settings.video = VideoTrackSettings{VideoCodec::h264, 64, 64, rate};
    settings.video->preset = "ultrafast";
    settings.audio = {AudioTrackSettings{}};
    return settings;
}

// A fragmented movie is on disk only once its first fragment closes, and that waits for
// every track. A sound track whose sound comes late is given silence to the fragment's end,
// so the pictures alone put the movie on disk. Sound that comes after that silence is written
// exactly as without it; sound for times within it loses its start and keeps its place (to
// the writer's 1 ms).
TEST(MovieWriterTest, SilenceToTheFirstCutPutsTheMovieOnDiskAndKeepsLaterSoundAsItWas) {
    struct Case {
        const char* name;
        double soundFrom;  // seconds
        bool unchanged;    // the sound decodes to the same samples as without the silence
    };
    const Case cases[] = {{"sound after the silence", 0.4, true},
                          {"sound within the silence", 0.05, false}};
    constexpr double kRate = 30, kEnd = 1.0;
    constexpr int kChunk = 480;
    const MovieWriterSettings settings = fragmentedCaptureSettings(kRate);
    BgraImage image{64, 64, std::vector<uint8_t>(64 * 64 * 4, 120)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ToneSpec tone{440, 0.5f, 2, 48000, c.soundFrom};
        // The first picture, the silence (or not), pictures until the first fragment closed
        // with it (as many without it), then pictures and sound in time order to the end.
        int early = 0;
        auto write = [&](const std::filesystem::path& path, bool silence) {
            auto writer = MovieWriter::create(path, settings);
            ASSERT_TRUE(writer) << writer.error().message;
            ASSERT_TRUE(writer->writeVideo(image.view(), 0));
            int picture = 1;
            if (silence) {
                ASSERT_TRUE(writer->fillSilenceToFirstCut());
                for (; writer->firstFragmentOpen() && picture / kRate < kEnd; ++picture) {
                    ASSERT_TRUE(writer->writeVideo(image.view(), picture / kRate));
                }
                early = picture;
            }
            for (; picture < early; ++picture) {
                ASSERT_TRUE(writer->writeVideo(image.view(), picture / kRate));
            }
            auto onDisk = probeMovie(path);
            EXPECT_EQ(onDisk && onDisk->firstTrack(TrackKind::video), silence)
                << "on disk after " << early << " pictures and no sound";
            std::vector<float> chunk(kChunk * 2);
            for (int64_t at = std::llround(c.soundFrom * 48000); at < kEnd * 48000; at += kChunk) {
                for (; picture / kRate <= double(at) / 48000; ++picture) {
                    ASSERT_TRUE(writer->writeVideo(image.view(), picture / kRate));
                }
                for (int i = 0; i < kChunk; ++i) {
                    chunk[2 * i] = chunk[2 * i + 1] = testing::toneSample(tone, at + i);
                }
                ASSERT_TRUE(writer->writeAudio(0, chunk.data(), kChunk, double(at) / 48000));
            }
            ASSERT_TRUE(writer->finish());
        };
        write(dir / "silence.mov", true);
        write(dir / "plain.mov", false);
        auto samples = [](const std::filesystem::path& path) {
            std::vector<float> all(size_t(48000 * 0.9) * 2);
            auto reader = AudioReader::open(path, {48000, 2});
            EXPECT_TRUE(reader && reader->read(0, int64_t(all.size() / 2), all.data()));
            return all;
        };
        const auto plain = samples(dir / "plain.mov");
        const auto silence = samples(dir / "silence.mov");
        if (c.unchanged) {
            EXPECT_EQ(silence, plain);
        }
        double before = 0;
        for (size_t i = 0; i < size_t(std::min(c.soundFrom, 0.1) * 48000) - 1200; ++i) {
            before = std::max(before, double(std::abs(silence[2 * i])));
        }
        EXPECT_LT(before, 0.01) << "silent before the sound";
        // Where the tone lies from 0.3 s on: the shift, in samples, that matches it best.
        int bestShift = 0;
        double best = HUGE_VAL;
        for (int shift = -96; shift <= 96; ++shift) {
            double worst = 0;
            for (size_t i = size_t(0.3 * 48000); i < silence.size() / 2; ++i) {
                worst = std::max(worst, std::abs(double(silence[2 * i]) -
                                                 testing::toneSample(tone, int64_t(i) - shift)));
            }
            if (worst < best) {
                best = worst;
                bestShift = shift;
            }
        }
        EXPECT_LT(best, 0.03);
        EXPECT_LE(std::abs(bestShift), c.unchanged ? 0 : 48) << "samples off the tone's place";
    }
}

// While a sound track gets no sound (a microphone pulled out), the pictures still reach the
// disk fragment by fragment, so a crash loses seconds, not everything since the sound
// stopped. Sound that comes again later is written at its time.
TEST(MovieWriterTest, PicturesReachTheDiskWhileASoundTrackGetsNoSound) {
    constexpr double kRate = 30, kSoundStops = 1.0, kSoundResumes = 7.0, kEnd = 8.0;
    constexpr int kChunk = 480;
    TempDir dir;
    const auto path = dir / "gap.mov";
    const MovieWriterSettings settings = fragmentedCaptureSettings(kRate);
    auto writer = MovieWriter::create(path, settings);
    ASSERT_TRUE(writer) << writer.error().message;
    BgraImage image{64, 64, std::vector<uint8_t>(64 * 64 * 4, 120)};
    const ToneSpec tone{440, 0.5f, 2, 48000, 0};
    std::vector<float> chunk(kChunk * 2);
    int64_t sound = 0;
    // Pictures up to `until` s, with sound beside them where it is heard.
    int picture = 0;
    auto step = [&](double until, bool heard) {
        for (; picture / kRate < until; ++picture) {
            ASSERT_TRUE(writer->writeVideo(image.view(), picture / kRate));
            for (; heard && double(sound) / 48000 < (picture + 1) / kRate; sound += kChunk) {
                for (int i = 0; i < kChunk; ++i) {
                    chunk[2 * i] = chunk[2 * i + 1] = testing::toneSample(tone, sound + i);
                }
                ASSERT_TRUE(writer->writeAudio(0, chunk.data(), kChunk, double(sound) / 48000));
            }
        }
    };
    step(kSoundStops, true);
    sound = std::llround(kSoundResumes * 48000);
    step(kSoundResumes, false);
    // A crash now keeps the pictures up to the last closed fragment, behind the muxer's
    // wait for the silent track.
    double lastOnDisk = -1;
    if (auto decoder = VideoDecoder::open(path)) {
        while (auto frame = decoder->next()) {
            if (!*frame)
                break;
            lastOnDisk = (*frame)->pts();
        }
    }
    EXPECT_GT(lastOnDisk, kSoundResumes - 1.5 - 1.0 - 0.5) << "pictures on disk up to then";
    step(kEnd, true);
    ASSERT_TRUE(writer->finish());

    auto reader = AudioReader::open(path, {48000, 2});
    ASSERT_TRUE(reader);
    std::vector<float> all(size_t(48000 * kEnd) * 2);
    ASSERT_TRUE(reader->read(0, int64_t(all.size() / 2), all.data()));
    auto worstOff = [&](double from, double to) {
        double worst = 0;
        for (auto i = size_t(from * 48000); i < size_t(to * 48000); ++i) {
            worst = std::max(worst,
                             std::abs(double(all[2 * i]) - testing::toneSample(tone, int64_t(i))));
        }
        return worst;
    };
    EXPECT_LT(worstOff(0.1, kSoundStops - 0.05), 0.03) << "the sound before the gap";
    EXPECT_LT(worstOff(kSoundResumes + 0.05, kEnd - 0.1), 0.03) << "the sound after it, in place";
    double inGap = 0;
    for (auto i = size_t((kSoundStops + 0.05) * 48000); i < size_t((kSoundResumes - 0.05) * 48000);
         ++i) {
        inGap = std::max(inGap, double(std::abs(all[2 * i])));
    }
    EXPECT_LT(inGap, 0.01) << "silence where no sound came";
}

}  // namespace
}  // namespace vm::media
