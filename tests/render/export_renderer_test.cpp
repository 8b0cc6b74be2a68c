#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "export_test_support.h"
#include "fixtures/frame_code.h"
#include "fixtures/image_frame_code.h"
#include "fixtures/recording_fixture.h"
#include "image/yuv_convert.h"
#include "media/audio_mix_renderer.h"
#include "media/audio_reader.h"
#include "media/movie_writer.h"
#include "media/video_decoder.h"
#include "movie_packets.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_image.h"

namespace vm {
namespace {

using testing::TempDir;

class ExportRendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testing::TestMovieSpec talking;  // a tone on its audio track
        talking.duration = 10.5;
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "talking.mov", talking));
        testing::TestMovieSpec silent;
        silent.duration = 3;
        silent.audio.clear();
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "silent.mov", silent));
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "camera.mov", testing::cameraSpec(2)));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::filesystem::path movie(const char* name) { return *dir_ / name; }

    // Exports `built` with the scaling drawer at the movie's size.
    static Result<void> run(ExportRenderer& exporter, const ClipCompositionBuilder::Built& built,
                            ExportOptions options, const std::filesystem::path& to,
                            const ExportRenderer::Progress& progress = {}) {
        return exporter.exportMovie(built.composition, built.clipMap,
                                    testing::scalingDrawer(320, 240), options, built.cameraTrackID,
                                    built.audioMix, built.screenTransform, to, progress);
    }

    // A 1 s 640 × 400 recording with two clicks in `folder` and a new project's composer
    // for it; null when either could not be made.
    static std::unique_ptr<FrameComposer> composedRecording(const TempDir& folder) {
        testing::RecordingSpec spec;
        spec.capture.width = 640;
        spec.capture.height = 400;
        spec.capture.duration = 1;
        spec.clicks = 2;
        if (!testing::makeRecordingFolder(folder.path(), spec)) {
            return nullptr;
        }
        return FrameComposer::make(testing::eventsFor(spec), ComposeSettings::newProject(),
                                   folder.path());
    }

    // The frame code each frame of the movie's video shows, in order; nothing for a movie
    // that cannot be read to its end.
    static std::optional<std::vector<std::optional<uint32_t>>> frameCodes(
        const std::filesystem::path& movie) {
        auto decoder = media::VideoDecoder::open(movie);
        if (!decoder) {
            return std::nullopt;
        }
        std::vector<std::optional<uint32_t>> codes;
        for (;;) {
            auto frame = decoder->next();
            if (!frame) {
                return std::nullopt;
            }
            if (!frame.value()) {
                return codes;
            }
            codes.push_back(testing::readFrameCode(frame.value()->view()));
        }
    }

    static TempDir* dir_;
};
TempDir* ExportRendererTest::dir_ = nullptr;

TEST_F(ExportRendererTest, EncodingFollowsTheCanvasAndTheOptions) {
    struct Case {
        double width, height;
        ExportOptions options;
        media::VideoCodec codec;
        int fps;
        int64_t bitRate;
    };
    using media::VideoCodec;
    const Case cases[] = {
        {1920, 1080, {30, false}, VideoCodec::h264, 30, 8'000'000},  // 5,598,720 raised
        {1920, 1080, {60, false}, VideoCodec::h264, 60, 11'197'440},
        {3840, 2160, {60, false}, VideoCodec::h264, 60, 44'789'760},
        {3840, 2160, {60, true}, VideoCodec::hevc, 60, 24'883'200},
        {7680, 4320, {60, true}, VideoCodec::hevc, 60, 60'000'000},  // 99,532,800 lowered
        {4096, 2304, {30, false}, VideoCodec::h264, 30, 25'480'396},
        {4097, 2304, {30, false}, VideoCodec::hevc, 30, 14'159'232},
        {4096, 2305, {30, false}, VideoCodec::hevc, 30, 14'161'920},
        {1920.9, 1080.7, {5, false}, VideoCodec::h264, 10, 8'000'000},
        {1920, 1080, {120, false}, VideoCodec::h264, 60, 11'197'440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " fps " << c.options.fps
                                          << (c.options.hevc ? " hevc" : ""));
        ExportEncoding e = ExportEncoding::choose(c.width, c.height, c.options);
        EXPECT_EQ(e.width, static_cast<int>(c.width));
        EXPECT_EQ(e.height, static_cast<int>(c.height));
        EXPECT_EQ(e.codec, c.codec);
        EXPECT_EQ(e.fps, c.fps);
        EXPECT_EQ(e.bitRate, c.bitRate);
    }
}

TEST_F(ExportRendererTest, ManyLoudTracksAreMixedBelowFullScaleWhileOneKeepsItsLevel) {
    // Movies with 50 AAC tracks, and with one, of the same tone at -16 dBFS: the fifty summed
    // as they are would peak near +18 dBFS in the exported movie.
    const float level = std::pow(10.0f, -16.0f / 20);
    struct Case {
        const char* name;
        size_t tracks;
    };
    for (const Case& c : {Case{"one track", 1}, Case{"fifty tracks", 50}}) {
        SCOPED_TRACE(c.name);
        testing::TestMovieSpec spec;
        spec.duration = 2;
        spec.audio = std::vector<testing::ToneSpec>(c.tracks, testing::ToneSpec{440, level});
        const auto source = *dir_ / "tracks.mov";
        ASSERT_TRUE(testing::writeTestMovie(source, spec));
        auto built = testing::buildExport(source, 2);
        ExportRenderer exporter;
        const auto to = *dir_ / "tracks.mp4";
        ASSERT_TRUE(run(exporter, built, {30, false}, to));
        auto reader = media::AudioReader::open(to, {48000, 2});
        ASSERT_TRUE(reader);
        std::vector<float> samples(2 * 2 * 48000);
        ASSERT_TRUE(reader->read(0, 2 * 48000, samples.data()));
        float peak = 0;
        for (float v : samples) {
            peak = std::max(peak, std::abs(v));
        }
        if (c.tracks == 1) {
            EXPECT_NEAR(20 * std::log10(peak), -16, 0.5);
        } else {
            EXPECT_LT(peak, 1.0f);
            EXPECT_GT(peak, 0.8f);  // turned down to the limiter's ceiling, not silenced
        }
    }
}

TEST_F(ExportRendererTest, FileHoldsTheStreamsFramesAndKeyFramesOfTheEdit) {
    struct Case {
        const char* name;
        const char* movie;
        double duration;
        ExportOptions options;
        const char* codec;
        size_t frames;
        int fps;
        bool audio;
    };
    const Case cases[] = {
        {"10 s at 30 fps", "talking.mov", 10.0, {30, false}, "h264", 300, 30, true},
        {"10.01 s at 30 fps", "talking.mov", 10.01, {30, false}, "h264", 301, 30, true},
        {"HEVC asked for, 5 fps raised to 10", "silent.mov", 3.0, {5, true}, "hevc", 30, 10, false},
        {"120 fps lowered to 60", "silent.mov", 1.0, {120, false}, "h264", 60, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = testing::buildExport(movie(c.movie), c.duration);
        ExportRenderer exporter;
        const auto out = *dir_ / "out.mp4";
        ASSERT_TRUE(run(exporter, built, c.options, out));
        auto file = testing::readMoviePackets(out);
        ASSERT_TRUE(file);
        EXPECT_NE(file->format.find("mp4"), std::string::npos);
        const testing::StreamPackets* video = file->stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codec, c.codec);
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 240);
        ASSERT_EQ(video->packets.size(), c.frames);
        int sinceKey = 0;
        for (size_t n = 0; n < video->packets.size(); ++n) {
            // In file order, frame n at exactly n / rate: no frame is reordered (no B-frames).
            EXPECT_DOUBLE_EQ(video->packets[n].pts, static_cast<double>(n) / c.fps)
                << "frame " << n;
            sinceKey = video->packets[n].key ? 0 : sinceKey + 1;
            EXPECT_LT(sinceKey, 2 * c.fps) << "frame " << n;
        }
        EXPECT_TRUE(video->packets.front().key);
        const testing::StreamPackets* audio = file->stream("audio");
        EXPECT_EQ(audio != nullptr, c.audio);
        if (audio) {
            EXPECT_EQ(audio->codec, "aac");
            EXPECT_EQ(audio->sampleRate, 48000);
            EXPECT_EQ(audio->channels, 2);
            EXPECT_NEAR(audio->packets.size() * 1024 / 48000.0, c.duration, 0.1);
        }
        EXPECT_EQ(file->streams.size(), c.audio ? 2u : 1u);
    }
}

TEST_F(ExportRendererTest, EveryOutputFrameShowsTheSourceFrameOfItsTime) {
    struct Case {
        int fps;
        bool hevc;
    };
    for (const Case& c : {Case{15, false}, Case{60, true}}) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps");
        auto built = testing::buildExport(movie("silent.mov"), 2.0);
        ExportRenderer exporter;
        const auto out = *dir_ / "frames.mp4";
        ASSERT_TRUE(run(exporter, built, {c.fps, c.hevc}, out));
        auto decoder = media::VideoDecoder::open(out);
        ASSERT_TRUE(decoder);
        int n = 0;
        for (;; ++n) {
            auto frame = decoder->next();
            ASSERT_TRUE(frame);
            if (!frame.value()) {
                break;
            }
            // The source runs at 30 fps: output frame n at n / fps shows source frame
            // floor(30 n / fps).
            EXPECT_EQ(testing::readFrameCode(frame.value()->view()),
                      static_cast<uint32_t>(30 * n / c.fps))
                << "frame " << n;
        }
        EXPECT_EQ(n, 2 * c.fps);
    }
}

TEST_F(ExportRendererTest, FramesDrawnConcurrentlyReachTheFileInOrder) {
    // A drawer that allows concurrent calls gets several frames at once; some take longer
    // than others, so they finish out of order, and the file must still hold every frame
    // at its time. Frames drawn at the same time must never be the same one.
    auto built = testing::buildExport(movie("silent.mov"), 2.0);
    FrameDrawer drawer = testing::scalingDrawer(320, 240);
    std::mutex lock;
    std::vector<double> drawing, drawn;
    const auto scale = drawer.compose;
    drawer.compose = [&](const QImage& screen, const QImage* camera, double t) {
        {
            std::lock_guard guard(lock);
            EXPECT_EQ(std::count(drawing.begin(), drawing.end(), t), 0) << t;
            drawing.push_back(t);
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(testing::frameCodeOf(screen).value_or(0) % 3));
        QImage out = scale(screen, camera, t);
        std::lock_guard guard(lock);
        drawing.erase(std::find(drawing.begin(), drawing.end(), t));
        drawn.push_back(t);
        return out;
    };
    drawer.concurrent = true;
    ExportRenderer exporter;
    const auto out = *dir_ / "concurrent.mp4";
    ASSERT_TRUE(exporter.exportMovie(built.composition, built.clipMap, drawer, {30, false},
                                     built.cameraTrackID, built.audioMix, built.screenTransform,
                                     out, {}));
    EXPECT_EQ(drawn.size(), 60u);
    const auto codes = frameCodes(out);
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->size(), 60u);
    for (uint32_t n = 0; n < 60; ++n) {
        EXPECT_EQ((*codes)[n], n) << "frame " << n;
    }
}

TEST_F(ExportRendererTest, ADrawingOfAnotherSizeIsScaledToTheCanvas) {
    // Frames of the canvas's size go to the encoder as 4:2:0 made by the export; one of
    // another (here odd) size must still reach the file whole, at the canvas's size.
    auto built = testing::buildExport(movie("silent.mov"), 1.0);
    FrameDrawer drawer = testing::scalingDrawer(320, 240);
    const auto scale = drawer.compose;
    drawer.compose = [&](const QImage& screen, const QImage* camera, double t) {
        const QImage out = scale(screen, camera, t);
        return static_cast<int>(std::lround(t * 30)) % 2 ? out.scaled(321, 241) : out;
    };
    ExportRenderer exporter;
    const auto out = *dir_ / "sizes.mp4";
    ASSERT_TRUE(exporter.exportMovie(built.composition, built.clipMap, drawer, {30, false},
                                     built.cameraTrackID, built.audioMix, built.screenTransform,
                                     out, {}));
    auto file = testing::readMoviePackets(out);
    ASSERT_TRUE(file && file->stream("video"));
    EXPECT_EQ(file->stream("video")->width, 320);
    const auto codes = frameCodes(out);
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->size(), 30u);
    for (uint32_t n = 0; n < 30; ++n) {
        EXPECT_EQ((*codes)[n], n) << "frame " << n;
    }
}

TEST_F(ExportRendererTest, ProgressRisesFromZeroAndEndsWithOneReportOfOne) {
    auto built = testing::buildExport(movie("talking.mov"), 4.0);
    ExportRenderer exporter;
    std::vector<double> reports;
    ASSERT_TRUE(run(exporter, built, {30, false}, *dir_ / "progress.mp4",
                    [&](double p) { reports.push_back(p); }));
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0.0);
    EXPECT_EQ(reports.back(), 1.0);
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i] - reports[i - 1], 0.01) << "report " << i;
        EXPECT_LT(reports[i], 1.0) << "report " << i;
    }
    EXPECT_EQ(std::count(reports.begin(), reports.end(), 1.0), 1);
}

TEST_F(ExportRendererTest, CancelFromAnotherThreadStopsTheExportAndLeavesNoThread) {
    auto built = testing::buildExport(movie("talking.mov"), 10.0);
    {
        // Thread pools that live for the whole process start on first use; start them first.
        ExportRenderer warmUp;
        auto shortEdit = testing::buildExport(movie("talking.mov"), 0.5);
        ASSERT_TRUE(run(warmUp, shortEdit, {30, false}, *dir_ / "warm.mp4"));
    }
    const int before = testing::threadCount();
    ExportRenderer exporter;
    std::atomic<bool> halfway{false};
    std::thread canceller([&] {
        while (!halfway) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        exporter.cancel();
    });
    std::vector<double> reports;
    auto result = run(exporter, built, {30, false}, *dir_ / "cancelled.mp4", [&](double p) {
        reports.push_back(p);
        if (p >= 0.3) {
            halfway = true;
        }
    });
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_TRUE(isCancellation(result.error())) << result.error().message;
    EXPECT_TRUE(exporter.isCancelled());
    EXPECT_LT(reports.back(), 1.0);
    EXPECT_EQ(testing::threadCount(), before);
    EXPECT_FALSE(std::filesystem::exists(*dir_ / "cancelled.mp4")) << "no unfinished file";
}

TEST_F(ExportRendererTest, CancelBeforeTheStartWritesNoFrame) {
    auto built = testing::buildExport(movie("silent.mov"), 1.0);
    ExportRenderer exporter;
    exporter.cancel();
    std::vector<double> reports;
    auto result = run(exporter, built, {30, false}, *dir_ / "early.mp4",
                      [&](double p) { reports.push_back(p); });
    ASSERT_FALSE(result);
    EXPECT_TRUE(isCancellation(result.error()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ExportRendererTest, EarlierExportIsReplacedOnlyByAFinishedMovie) {
    auto built = testing::buildExport(movie("talking.mov"), 3.0);
    testing::expectEarlierExportKeptUntilComplete(
        *dir_ / "replaced", "export.mp4", [&](const std::filesystem::path& to, auto ending) {
            ExportRenderer exporter;
            return run(exporter, built, {10, false}, to, [&](double p) {
                if (ending == testing::ExportEnding::stoppedPartWay && p > 0.5) {
                    exporter.cancel();
                }
            });
        });
}

TEST_F(ExportRendererTest, DecoderFailuresAreRecoveredUntilTheFifthOfARun) {
    const Error decoderDied{"FFmpeg", -1094995529, "Invalid data found when processing input", {}};
    struct Case {
        const char* name;
        std::vector<double> failures;
        bool succeeds;
    };
    const Case cases[] = {
        {"a single failure", {1.0}, true},
        {"a gap of more than 2 s starts a new count", {1.0, 2.5, 4.0, 6.5, 7.0}, true},
        {"five within 2 s of each other", {1.0, 2.5, 4.0, 5.5, 7.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = testing::buildExport(movie("talking.mov"), 8.0);
        std::vector<media::Ticks> ticks;
        for (double t : c.failures) {
            ticks.push_back(media::ticksFromSeconds(t));
        }
        ExportRenderer exporter;
        exporter.setReaderFailurePlan(
            std::make_shared<media::CompositionVideoReader::FailurePlan>(ticks, decoderDied));
        const auto out = *dir_ / "recovered.mp4";
        ::testing::internal::CaptureStderr();
        auto result = run(exporter, built, {30, false}, out);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(
            log.find(
                "[Export] decoder died at 1.0s (-1094995529) — recovered with a fresh reader\n"),
            std::string::npos)
            << log;
        if (c.succeeds) {
            ASSERT_TRUE(result) << result.error().message;
            auto file = testing::readMoviePackets(out);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->stream("video")->packets.size(), 240u);
            // The pictures after a recovery are still the right ones.
            auto decoder = media::VideoDecoder::open(out);
            ASSERT_TRUE(decoder);
            auto frame = decoder->frameAtTick(75, 10);  // 7.5 s
            ASSERT_TRUE(frame && frame.value());
            EXPECT_EQ(testing::readFrameCode(frame.value()->view()), 225u);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().domain, "FFmpeg");
            EXPECT_EQ(result.error().code, -1094995529);
            EXPECT_EQ(result.error().message,
                      "Invalid data found when processing input — while reading the video (after "
                      "repeated recovery attempts) near 0:07.");
            ASSERT_TRUE(result.error().underlying);
            EXPECT_EQ(*result.error().underlying, decoderDied);
        }
    }
}

// What a crash during a recording can leave: the last fragment's media bytes damaged. The
// export shows the last good picture (and silence) over what cannot be decoded, finishes,
// and says once which stretch that was.
TEST_F(ExportRendererTest, ADamagedLastFragmentShowsTheLastGoodPictureAndFinishes) {
    const auto damaged = *dir_ / "damaged.mov";
    ASSERT_TRUE(testing::writeDamagedRecording(damaged));
    auto built = testing::buildExport(damaged, 12.0);
    ExportRenderer exporter;
    const auto out = *dir_ / "from-damaged.mp4";
    ::testing::internal::CaptureStderr();
    auto result = run(exporter, built, {10, false}, out);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().message << "\n" << log;
    EXPECT_TRUE(testing::loggedDamageToTheEnd(log)) << log;
    auto file = testing::readMoviePackets(out);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->stream("video")->packets.size(), 120u);
    auto decoder = media::VideoDecoder::open(out);
    ASSERT_TRUE(decoder);
    auto codeAt = [&](int tick) -> std::optional<uint32_t> {
        auto frame = decoder->frameAtTick(tick, 10);
        if (!frame || !frame.value()) {
            return std::nullopt;
        }
        return testing::readFrameCode(frame.value()->view());
    };
    EXPECT_EQ(codeAt(90), 90u);
    const auto lastGood = codeAt(99);
    ASSERT_TRUE(lastGood);
    EXPECT_GE(*lastGood, 95u);
    EXPECT_EQ(codeAt(105), lastGood);
    EXPECT_EQ(codeAt(119), lastGood);
}

TEST_F(ExportRendererTest, AnnotatedErrorsNameTheStageAndTime) {
    const Error cause{"FFmpeg", -5, "Input/output error", {}};
    struct Case {
        std::optional<Error> cause;
        const char* stage;
        std::optional<double> at;
        const char* domain;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {cause, "reopening the video", 125.9, "FFmpeg", -5,
         "Input/output error — while reopening the video near 2:05."},
        {cause, "reading the audio", std::nullopt, "FFmpeg", -5,
         "Input/output error — while reading the audio."},
        {std::nullopt, "reading the audio", std::nullopt, "Vellomark", 14, "The fallback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Error e = ExportRenderer::annotated(c.cause, c.stage, c.at, "The fallback.");
        EXPECT_EQ(e.domain, c.domain);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.underlying != nullptr, c.cause.has_value());
    }
}

TEST_F(ExportRendererTest, CompositionsWithoutPicturesFailWithTheirCodes) {
    testing::expectPicturelessFailures(
        [&](const media::Composition& composition) {
            ExportRenderer exporter;
            return exporter.exportMovie(composition, ClipMap({}, 1.0),
                                        testing::scalingDrawer(64, 64), {}, std::nullopt,
                                        std::nullopt, {}, *dir_ / "none.mp4", {});
        },
        10, 15);
}

TEST_F(ExportRendererTest, WebcamPictureFollowsItsTrackAndItsGaps) {
    // Screen for 3 s; webcam absent for 1 s, 0.5 s of it, a 0.5 s gap, 0.5 s more, then
    // its end, after which its last picture stays.
    media::Composition composition;
    const int32_t screen = composition.addTrack(media::TrackKind::video);
    ASSERT_TRUE(composition.insertRange(screen, {movie("silent.mov"), 0}, {0, 3 * 48000}, 0));
    const int32_t camera = composition.addTrack(media::TrackKind::video);
    ASSERT_TRUE(composition.insertRange(camera, {movie("camera.mov"), 0}, {0, 24000}, 48000));
    ASSERT_TRUE(composition.insertRange(camera, {movie("camera.mov"), 0}, {24000, 24000}, 96000));
    struct Seen {
        double time;
        std::optional<uint32_t> camera;
    };
    std::vector<Seen> seen;
    FrameDrawer drawer{
        320, 240, [&](const QImage& screenImage, const QImage* cameraImage, double s) {
            seen.push_back(
                {s, cameraImage ? testing::frameCodeOf(*cameraImage) : std::optional<uint32_t>()});
            if (cameraImage) {
                EXPECT_TRUE(seen.back().camera) << "at " << s;
            }
            return screenImage;
        }};
    ExportRenderer exporter;
    ASSERT_TRUE(exporter.exportMovie(composition, ClipMap({}, 3.0), drawer, {10, false}, camera,
                                     std::nullopt, {}, *dir_ / "webcam.mp4", {}));
    ASSERT_EQ(seen.size(), 30u);
    for (const Seen& s : seen) {
        SCOPED_TRACE(::testing::Message() << "at " << s.time);
        const int tenths = static_cast<int>(std::lround(s.time * 10));
        if (tenths < 10 || (tenths >= 15 && tenths < 20)) {
            EXPECT_FALSE(s.camera);  // before the first webcam frame, and in the gap
        } else if (tenths < 15) {
            EXPECT_EQ(s.camera, static_cast<uint32_t>(3 * (tenths - 10)));
        } else if (tenths < 25) {
            EXPECT_EQ(s.camera, static_cast<uint32_t>(15 + 3 * (tenths - 20)));
        } else {
            EXPECT_EQ(s.camera, 29u);  // the track has ended: its last picture stays
        }
    }
}

TEST_F(ExportRendererTest, ExportsThroughTheFrameComposerAtItsCanvasSize) {
    TempDir folder;
    auto composer = composedRecording(folder);
    ASSERT_TRUE(composer);
    auto built = testing::buildExport(folder / "capture.mov", 1.0);
    ExportRenderer exporter;
    const auto out = *dir_ / "composed.mp4";
    ASSERT_TRUE(exporter.exportMovie(built.composition, built.clipMap, drawerFor(*composer),
                                     {30, false}, built.cameraTrackID, built.audioMix,
                                     built.screenTransform, out, {}));
    auto file = testing::readMoviePackets(out);
    ASSERT_TRUE(file);
    const testing::StreamPackets* video = file->stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, composer->canvasW());
    EXPECT_EQ(video->height, composer->canvasH());
    EXPECT_EQ(video->packets.size(), 30u);
    EXPECT_TRUE(file->stream("audio"));
}

TEST_F(ExportRendererTest, FramesConvertedForTheEncoderMatchTheWritersOwnConversion) {
    // The export converts each drawn frame to 4:2:0 itself. A composed frame (background,
    // rounded corners, shadow, pointer over a recording) written losslessly once that way
    // and once as colour, converted by the writer's library, decodes to the same planes
    // within a step in luma; chroma, which the two filter differently across sharp edges,
    // stays close on average and nearly everywhere.
    TempDir folder;
    auto composer = composedRecording(folder);
    ASSERT_TRUE(composer);
    auto source = media::VideoDecoder::open(folder / "capture.mov");
    ASSERT_TRUE(source);
    auto first = source->next();
    ASSERT_TRUE(first && first.value());
    const QImage frame = composer->compose(imageOfFrame(*first.value()), nullptr, 0.5);
    const int w = frame.width(), h = frame.height();
    ASSERT_TRUE(w % 2 == 0 && h % 2 == 0);
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t* y = planes.data();
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(w) * h / 4;
    image::bgraToYuv420(frame.constBits(), frame.bytesPerLine(), w, h, {y, w, u, w / 2, v, w / 2});

    auto writeOne = [&](const media::ImageView& view, const std::filesystem::path& to) {
        media::MovieWriterSettings settings;
        media::VideoTrackSettings video;
        video.width = w;
        video.height = h;
        video.quality = 0;  // lossless
        settings.video = video;
        auto writer = media::MovieWriter::create(to, settings);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeVideo(view, 0));
        ASSERT_TRUE(writer->finish());
    };
    media::ImageView colour;
    colour.width = w;
    colour.height = h;
    colour.data[0] = frame.constBits();
    colour.stride[0] = static_cast<int>(frame.bytesPerLine());
    media::ImageView converted;
    converted.format = media::PixelFormat::yuv420p;
    converted.width = w;
    converted.height = h;
    converted.data = {y, u, v, nullptr};
    converted.stride = {w, w / 2, w / 2, 0};
    writeOne(colour, *dir_ / "by-writer.mp4");
    writeOne(converted, *dir_ / "by-export.mp4");

    auto decodeFirst = [](const std::filesystem::path& path) {
        auto decoder = media::VideoDecoder::open(path);
        if (!decoder)
            return media::VideoFrame();
        auto picture = decoder->next();
        return picture && picture.value() ? *picture.value() : media::VideoFrame();
    };
    const media::VideoFrame theirs = decodeFirst(*dir_ / "by-writer.mp4");
    const media::VideoFrame ours = decodeFirst(*dir_ / "by-export.mp4");
    ASSERT_FALSE(theirs.empty() || ours.empty());
    const media::ImageView a = theirs.view(), b = ours.view();
    ASSERT_EQ(a.format, media::PixelFormat::yuv420p);
    ASSERT_EQ(b.format, media::PixelFormat::yuv420p);
    int worstLuma = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            worstLuma = std::max(worstLuma, std::abs(a.data[0][row * a.stride[0] + x] -
                                                     b.data[0][row * b.stride[0] + x]));
    EXPECT_LE(worstLuma, 1);
    double chromaSum = 0;
    int chromaFar = 0, chromaSamples = 0;
    for (int plane = 1; plane < 3; ++plane)
        for (int row = 0; row < h / 2; ++row)
            for (int x = 0; x < w / 2; ++x) {
                const int d = std::abs(a.data[plane][row * a.stride[plane] + x] -
                                       b.data[plane][row * b.stride[plane] + x]);
                chromaSum += d;
                chromaFar += d > 2;
                ++chromaSamples;
            }
    EXPECT_LE(chromaSum / chromaSamples, 0.5);
    EXPECT_LE(chromaFar, chromaSamples / 100);
}

}  // namespace
}  // namespace vm
