#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/file_io.h"
#include "export_test_support.h"
#include "fixtures/foreign_movies.h"
#include "fixtures/frame_code.h"
#include "media/composition_video_reader.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "models/recording_session.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_drawer.h"

namespace vm {
namespace {

using testing::TempDir;

// Writes `frames` pictures of width × height, picture n showing frame code n on grey, as
// raw BGRA for the ffmpeg tool to read.
void writeNumberedFrames(const std::filesystem::path& path, int width, int height, int frames) {
    std::ofstream out(path, std::ios::binary);
    for (int n = 0; n < frames; ++n) {
        media::BgraImage image{width, height,
                               std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 128)};
        testing::drawFrameCode(image, static_cast<uint32_t>(n));
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
    }
}

// The source frame each frame of a movie shows, by its frame code (-1 where none reads).
std::vector<int> codesOf(const std::filesystem::path& movie) {
    std::vector<int> codes;
    auto decoder = media::VideoDecoder::open(movie);
    EXPECT_TRUE(decoder) << (decoder ? "" : decoder.error().message);
    if (!decoder) {
        return codes;
    }
    for (;;) {
        auto frame = decoder->next();
        EXPECT_TRUE(frame) << (frame ? "" : frame.error().message);
        if (!frame || !frame.value()) {
            return codes;
        }
        auto code = testing::readFrameCode(frame.value()->view());
        codes.push_back(code ? static_cast<int>(*code) : -1);
    }
}

// The presentation times a movie's file stores for its first video track's frames, in
// order, in seconds from the first.
std::vector<double> storedFrameTimes(const std::filesystem::path& movie) {
    std::vector<double> times;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, movie.c_str(), nullptr, nullptr) < 0) {
        return times;
    }
    const int video = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
            times.push_back(double(packet->pts) * av_q2d(input->streams[video]->time_base));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    std::sort(times.begin(), times.end());
    const double first = times.empty() ? 0 : times.front();
    for (double& t : times) {
        t -= first;
    }
    return times;
}

// The screen movie of the recording imported from `source` into `dir`, and its event log.
struct Imported {
    std::filesystem::path movie;
    EventsFile events;
};

std::optional<Imported> imported(const std::filesystem::path& source, const TempDir& dir) {
    auto session = RecordingSession::importVideo(source, dir / "root", Date::fromUnix(0));
    EXPECT_TRUE(session) << (session ? "" : session.error().message);
    if (!session) {
        return std::nullopt;
    }
    auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
    EXPECT_TRUE(events) << (events ? "" : events.error().message);
    if (!events) {
        return std::nullopt;
    }
    return Imported{session->folderURL / RecordingSession::kCaptureMovie, std::move(*events)};
}

TEST(MovieTimingTest, EveryFrameOfACoarseClockShowsOnceAtItsOwnRate) {
    // Containers that keep milliseconds store a frame due at 66.67 ms as 67 ms; MP4 is the
    // control. Each movie plays 2 s of numbered frames, without sound (the picture starts
    // at 0) and with it (the sound's priming, or the encoder's reordering, moves the
    // picture's first time a little after 0).
    struct Rate {
        const char* text;  // as the ffmpeg tool takes it
        int num, den;
    };
    const Rate rates[] = {{"24000/1001", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1},
                          {"30000/1001", 30000, 1001}, {"30", 30, 1}, {"50", 50, 1},
                          {"60000/1001", 60000, 1001}, {"60", 60, 1}};
    struct Container {
        const char* extension;
        const char* video;
        const char* sound;
        // How far after its true time the container may store a frame: half a millisecond
        // where it keeps milliseconds; MP4 keeps the frame rate's own units.
        double rounding;
    };
    const Container containers[] = {
        {"mkv", "-c:v libx264 -preset ultrafast", "-c:a aac", 0.0005},
        {"webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8", "-c:a libopus", 0.0005},
        {"flv", "-c:v libx264", "-c:a aac", 0.0005},
        {"mp4", "-c:v libx264", "-c:a aac", 0},
    };
    constexpr int kW = 160, kH = 90;
    TempDir dir;
    for (const Rate& rate : rates) {
        const int frames = static_cast<int>(std::lround(2.0 * rate.num / rate.den));
        const auto raw = dir / "frames.bgra";
        writeNumberedFrames(raw, kW, kH, frames);
        // Exported at the source's rate, or the whole rate nearest to it.
        const int fps = static_cast<int>(std::lround(double(rate.num) / rate.den));
        for (const Container& container : containers) {
            for (bool sound : {false, true}) {
                SCOPED_TRACE(std::string(rate.text) + " fps " + container.extension +
                             (sound ? " with sound" : " without sound"));
                TempDir movieDir;
                const auto source = movieDir / (std::string("source.") + container.extension);
                ASSERT_TRUE(testing::runFfmpeg(
                    "-f rawvideo -pix_fmt bgra -s 160x90 -framerate " + std::string(rate.text) +
                    " -i '" + raw.string() + "' " +
                    (sound ? "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 " : "") +
                    container.video + " -pix_fmt yuv420p " + (sound ? container.sound : "") + " '" +
                    source.string() + "'"));
                const std::vector<double> stored = storedFrameTimes(source);
                ASSERT_EQ(static_cast<int>(stored.size()), frames);
                const auto recording = imported(source, movieDir);
                ASSERT_TRUE(recording);
                const double seconds = double(frames) * rate.den / rate.num;
                EXPECT_NEAR(recording->events.meta.duration, seconds, 0.03);

                auto built = testing::buildExport(recording->movie, seconds);
                const auto exported = movieDir / "export.mp4";
                ExportRenderer exporter;
                auto done = exporter.exportMovie(
                    built.composition, built.clipMap, testing::scalingDrawer(kW, kH), {fps, false},
                    built.cameraTrackID, built.audioMix, built.screenTransform, exported, {});
                ASSERT_TRUE(done) << done.error().message;
                const std::vector<int> shown = codesOf(exported);
                ASSERT_GE(static_cast<int>(shown.size()), fps * 2 - 1);
                auto preview =
                    media::CompositionVideoReader::open(built.composition, built.screenTrackID);
                ASSERT_TRUE(preview) << preview.error().message;
                int wrong = 0;
                for (size_t n = 0; n < shown.size(); ++n) {
                    // Export frame n at n / fps shows the last source frame the file
                    // stores as due by then, within the container's rounding. At a
                    // fractional rate the export's whole rate runs a little ahead.
                    const double t = double(n) / fps + container.rounding + 1e-9;
                    const int due = static_cast<int>(
                        std::upper_bound(stored.begin(), stored.end(), t) - stored.begin() - 1);
                    auto previewed = preview->frameAt(double(n) / fps);
                    ASSERT_TRUE(previewed) << previewed.error().message;
                    ASSERT_TRUE(previewed.value());
                    auto previewCode = testing::readFrameCode(previewed.value()->view());
                    if (shown[n] != due || !previewCode || int(*previewCode) != due) {
                        ADD_FAILURE() << "export frame " << n << " shows source frame " << shown[n]
                                      << ", the preview " << (previewCode ? int(*previewCode) : -1)
                                      << ", not " << due;
                        if (++wrong == 3) {
                            break;
                        }
                    }
                }
            }
        }
    }
}

// What a movie holds as FFmpeg decodes it (the codec's own start padding dropped where the
// file says how much it is), in seconds of the file's timestamps.
struct Decoded {
    double soundStart = 0;  // the first sample handed out
    double heardFrom = 0;   // the first sample of the tone
    double heardTo = 0;     // the last sample of the tone
    std::vector<double> clicks;
    std::vector<double> flashes;  // where the picture turns white
};

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Decodes one track of a movie whole, handing each frame to `take` with its time.
bool decodeTrack(const std::filesystem::path& movie, AVMediaType type,
                 const std::function<void(const AVFrame&, double)>& take) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, movie.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return false;
    }
    const int index = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
    if (index < 0) {
        return false;
    }
    const AVStream* stream = input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
    if (!codec || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
        return false;
    }
    // Start padding the decoder drops moves the frame's time with it.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            take(*frame, double(pts) * av_q2d(stream->time_base));
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
    return true;
}

std::optional<Decoded> decodedMovie(const std::filesystem::path& movie) {
    Decoded decoded;
    bool first = true;
    bool heard = false;
    double lastClick = -1;
    const bool sound = decodeTrack(movie, AVMEDIA_TYPE_AUDIO, [&](const AVFrame& f, double at) {
        if (first) {
            decoded.soundStart = at;
            first = false;
        }
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f.format));
        const int step = planar ? 1 : f.ch_layout.nb_channels;
        EXPECT_TRUE(f.format == AV_SAMPLE_FMT_FLTP || f.format == AV_SAMPLE_FMT_FLT);
        const auto* samples = reinterpret_cast<const float*>(f.extended_data[0]);
        for (int i = 0; i < f.nb_samples; ++i) {
            const float level = std::abs(samples[i * step]);
            const double t = at + double(i) / f.sample_rate;
            if (level > 0.1f) {
                decoded.heardFrom = heard ? decoded.heardFrom : t;
                decoded.heardTo = t;
                heard = true;
            }
            if (level > 0.5f) {
                if (t - lastClick > 0.1) {
                    decoded.clicks.push_back(t);
                }
                lastClick = t;
            }
        }
    });
    bool white = false;
    const bool picture = decodeTrack(movie, AVMEDIA_TYPE_VIDEO, [&](const AVFrame& f, double at) {
        double sum = 0;
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                sum += f.data[0][static_cast<ptrdiff_t>(y) * f.linesize[0] + x];
            }
        }
        const bool now = sum / (double(f.width) * f.height) > 128;
        if (now && !white) {
            decoded.flashes.push_back(at);
        }
        white = now;
    });
    if (!sound || !picture) {
        return std::nullopt;
    }
    return decoded;
}

TEST(MovieTimingTest, SoundBeforeTheFirstPictureIsKept) {
    // A picture that starts well after its sound (a recorder's pre-roll, a title card added
    // later) starts the movie no earlier than that sound: the import, the preview and the
    // export keep every sample from the first on, and picture and sound keep the offset the
    // file gives them. The sound's start padding (AAC's unrecorded priming, Opus's pre-skip)
    // is the codec's, not the programme's.
    struct Container {
        const char* extension;
        const char* codecs;
    };
    const Container containers[] = {
        {"mkv", "-c:v libx264 -preset ultrafast -c:a aac"},
        {"webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus"},
        {"flv", "-c:v libx264 -c:a aac"},
    };
    constexpr int kFps = 50;
    for (const Container& container : containers) {
        for (double delay : {0.02, 0.1, 0.5, 0.9}) {
            SCOPED_TRACE(std::string(container.extension) + ", picture " + std::to_string(delay) +
                         " s after the sound");
            TempDir dir;
            const auto source = dir / (std::string("source.") + container.extension);
            ASSERT_TRUE(testing::writeLatePictureMovie(source, container.codecs, delay));
            const auto original = decodedMovie(source);
            ASSERT_TRUE(original);
            ASSERT_EQ(original->clicks.size(), 3u);
            ASSERT_EQ(original->flashes.size(), 3u);
            // Where the movie must start: at its first sample of sound.
            const double origin = original->soundStart;

            const auto recording = imported(source, dir);
            ASSERT_TRUE(recording);
            const double heardLength = original->heardTo - original->heardFrom;
            EXPECT_GE(recording->events.meta.duration, original->heardTo - origin - 0.03);

            auto built = testing::buildExport(recording->movie, recording->events.meta.duration);
            const auto exportedPath = dir / "export.mp4";
            ExportRenderer exporter;
            auto done = exporter.exportMovie(
                built.composition, built.clipMap, testing::scalingDrawer(160, 90), {kFps, false},
                built.cameraTrackID, built.audioMix, built.screenTransform, exportedPath, {});
            ASSERT_TRUE(done) << done.error().message;
            const auto exported = decodedMovie(exportedPath);
            ASSERT_TRUE(exported);

            // The sound, from its first sample, where the source has it.
            EXPECT_NEAR(exported->heardFrom, original->heardFrom - origin, 0.001)
                << "the export's sound starts " << exported->heardFrom << " s in and lasts "
                << exported->heardTo - exported->heardFrom << " s of the source's " << heardLength;
            ASSERT_EQ(exported->clicks.size(), 3u);
            ASSERT_EQ(exported->flashes.size(), 3u);
            auto preview =
                media::CompositionVideoReader::open(built.composition, built.screenTrackID);
            ASSERT_TRUE(preview) << preview.error().message;
            auto whiteAt = [&](double seconds) {
                auto frame = preview->frameAt(seconds);
                EXPECT_TRUE(frame && frame.value());
                if (!frame || !frame.value()) {
                    return false;
                }
                const media::ImageView view = frame.value()->view();
                return view.data[0][static_cast<ptrdiff_t>(view.height / 2) * view.stride[0] +
                                    view.width / 2] > 128;
            };
            for (size_t i = 0; i < 3; ++i) {
                const double click = original->clicks[i] - origin;
                const double flash = original->flashes[i] - origin;
                EXPECT_NEAR(exported->clicks[i], click, 0.001) << "click " << i;
                // The preview shows the flash from its own time on, within a millisecond;
                // the export from the first of its frames at or after it.
                EXPECT_FALSE(whiteAt(flash - 0.001)) << "flash " << i << " at " << flash;
                EXPECT_TRUE(whiteAt(flash + 0.001)) << "flash " << i << " at " << flash;
                const double due = std::ceil((flash - 0.0005) * kFps) / kFps;
                EXPECT_NEAR(exported->flashes[i], due, 0.0005) << "flash " << i << " at " << flash;
            }
        }
    }
}

TEST(MovieTimingTest, AviWithReorderedFramesShowsEveryFrameOnTime) {
    // AVI keeps no presentation times: frames of a stream with B-frames come out of the
    // decoder two packets after their own.
    constexpr int kW = 160, kH = 90, kFrames = 60;
    TempDir dir;
    const auto raw = dir / "frames.bgra";
    writeNumberedFrames(raw, kW, kH, kFrames);
    const auto source = dir / "source.avi";
    ASSERT_TRUE(testing::runFfmpeg("-f rawvideo -pix_fmt bgra -s 160x90 -framerate 30 -i '" +
                                   raw.string() +
                                   "' -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                   "-c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le '" +
                                   source.string() + "'"));
    const auto recording = imported(source, dir);
    ASSERT_TRUE(recording);
    const auto& movie = recording->movie;
    {
        // The decoder's own times: frame n at n / 30 s, after a seek too.
        auto decoder = media::VideoDecoder::open(movie);
        ASSERT_TRUE(decoder) << decoder.error().message;
        for (int n : {0, 1, 2, 45, 59, 20}) {
            auto frame = decoder->frameAt(n / 30.0);
            ASSERT_TRUE(frame) << frame.error().message;
            ASSERT_TRUE(frame.value());
            EXPECT_NEAR(frame.value()->pts(), n / 30.0, 1e-6) << "frame " << n;
            EXPECT_EQ(testing::readFrameCode(frame.value()->view()), uint32_t(n)) << "frame " << n;
        }
    }
    auto built = testing::buildExport(movie, 2.0);
    const auto exported = dir / "export.mp4";
    ExportRenderer exporter;
    auto done = exporter.exportMovie(
        built.composition, built.clipMap, testing::scalingDrawer(kW, kH), {30, false},
        built.cameraTrackID, built.audioMix, built.screenTransform, exported, {});
    ASSERT_TRUE(done) << done.error().message;
    std::vector<int> expected(kFrames);
    for (int n = 0; n < kFrames; ++n) {
        expected[static_cast<size_t>(n)] = n;
    }
    EXPECT_EQ(codesOf(exported), expected);
}

// The luma plane of the picture the ffmpeg tool decodes at `seconds` of a movie, scaled to
// width × height.
std::optional<std::vector<uint8_t>> ffmpegLuma(const std::filesystem::path& movie, double seconds,
                                               int width, int height,
                                               const std::filesystem::path& scratch) {
    char select[160];
    std::snprintf(select, sizeof select,
                  "select='gte(t,%.4f)',scale=%d:%d:flags=bicubic,setsar=1,format=yuv420p", seconds,
                  width, height);
    if (!testing::runFfmpeg("-i '" + movie.string() + "' -map 0:v:0 -vf \"" + select +
                            "\" -frames:v 1 -f rawvideo '" + scratch.string() + "'")) {
        return std::nullopt;
    }
    auto bytes = readFile(scratch);
    if (!bytes || bytes->size() < static_cast<size_t>(width) * height) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes->begin(), bytes->begin() + width * height);
}

// The mean absolute difference of a picture's luma from `luma`, in levels, over its left
// and right halves.
std::pair<double, double> lumaDifference(const media::VideoFrame& frame,
                                         const std::vector<uint8_t>& luma) {
    const media::ImageView view = frame.view();
    double left = 0, right = 0;
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            const int ours = view.data[0][static_cast<ptrdiff_t>(y) * view.stride[0] + x];
            const double d = std::abs(ours - luma[static_cast<size_t>(y * view.width + x)]);
            (x < view.width / 2 ? left : right) += d;
        }
    }
    const double half = double(view.width / 2) * view.height;
    return {left / half, right / (double(view.width) * view.height - half)};
}

// Exports the imported movie whole through the editor's frame composer with no background,
// so the output frame is the recording at its own size, and returns the frame the export
// shows at `seconds`.
std::optional<media::VideoFrame> composedExportAt(const Imported& recording, double duration,
                                                  double seconds, const TempDir& dir) {
    const EventsFile& events = recording.events;
    ComposeSettings look = ComposeSettings::newProject();
    look.background.kind = BackgroundChoice::Kind::none;
    look.windowFrame = WindowFrameStyle::none;
    look.zoom.enabled = false;
    look.resolutionCap = std::nullopt;
    const auto composer = FrameComposer::make(events, look, std::nullopt);
    EXPECT_TRUE(composer);
    if (!composer) {
        return std::nullopt;
    }
    EXPECT_EQ(composer->canvasW(), events.meta.pixelWidth);
    EXPECT_EQ(composer->canvasH(), events.meta.pixelHeight);
    auto built = testing::buildExport(recording.movie, duration);
    const auto exported = dir / "composed.mp4";
    ExportRenderer exporter;
    auto done = exporter.exportMovie(built.composition, built.clipMap, drawerFor(*composer),
                                     {25, false}, built.cameraTrackID, built.audioMix,
                                     built.screenTransform, exported, {});
    EXPECT_TRUE(done) << (done ? "" : done.error().message);
    if (!done) {
        return std::nullopt;
    }
    auto decoder = media::VideoDecoder::open(exported);
    EXPECT_TRUE(decoder);
    if (!decoder) {
        return std::nullopt;
    }
    auto frame = decoder->frameAt(seconds);
    EXPECT_TRUE(frame && frame.value());
    if (!frame || !frame.value()) {
        return std::nullopt;
    }
    return *frame.value();
}

// Frames of the same moment from the tool's scaling and from ours, each encoded once more
// by our export, differ by a few levels; the wrong shape of the test picture by dozens.
constexpr double kSamePicture = 6.0;

TEST(MovieTimingTest, PicturesWithNonSquarePixelsAreDrawnAtTheirShownShape) {
    TempDir dir;
    const auto source = dir / "anamorphic.mp4";
    ASSERT_TRUE(
        testing::runFfmpeg("-f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -vf setsar=64/45 "
                           "-c:v libx264 -pix_fmt yuv420p '" +
                           source.string() + "'"));
    const auto recording = imported(source, dir);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->events.meta.pixelWidth, 1024);
    EXPECT_EQ(recording->events.meta.pixelHeight, 576);

    auto expected = ffmpegLuma(source, 0.4, 1024, 576, dir / "expected.yuv");
    ASSERT_TRUE(expected);
    auto shown = composedExportAt(*recording, 1.0, 0.4, dir);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width(), 1024);
    ASSERT_EQ(shown->height(), 576);
    auto [left, right] = lumaDifference(*shown, *expected);
    EXPECT_LT(left, kSamePicture);
    EXPECT_LT(right, kSamePicture);
}

TEST(MovieTimingTest, APictureSizeThatChangesMidStreamFillsTheFrame) {
    // A second at 320 × 240, then one at 640 × 480: two H.264 streams of the same settings,
    // one after the other, the second's parameters in its own stream.
    TempDir dir;
    for (const char* size : {"320x240", "640x480"}) {
        ASSERT_TRUE(testing::runFfmpeg(std::string("-f lavfi -i testsrc2=size=") + size +
                                       ":rate=25:duration=1 -c:v libx264 -pix_fmt yuv420p "
                                       "-bsf:v h264_mp4toannexb -f h264 '" +
                                       (dir / (std::string(size) + ".h264")).string() + "'"));
    }
    {
        auto first = readFile(dir / "320x240.h264");
        auto second = readFile(dir / "640x480.h264");
        ASSERT_TRUE(first && second);
        std::ofstream both(dir / "both.h264", std::ios::binary);
        both.write(reinterpret_cast<const char*>(first->data()),
                   static_cast<std::streamsize>(first->size()));
        both.write(reinterpret_cast<const char*>(second->data()),
                   static_cast<std::streamsize>(second->size()));
    }
    const auto source = dir / "resized.mp4";
    ASSERT_TRUE(testing::runFfmpeg("-r 25 -f h264 -i '" + (dir / "both.h264").string() +
                                   "' -c copy '" + source.string() + "'"));
    const auto recording = imported(source, dir);
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->events.meta.pixelWidth, 320);
    ASSERT_EQ(recording->events.meta.pixelHeight, 240);

    struct Case {
        double seconds;
        const char* part;
    };
    for (const Case& c : {Case{0.4, "the first part"}, Case{1.4, "the larger part"}}) {
        SCOPED_TRACE(c.part);
        auto expected = ffmpegLuma(source, c.seconds, 320, 240, dir / "expected.yuv");
        ASSERT_TRUE(expected);
        auto shown = composedExportAt(*recording, 2.0, c.seconds, dir);
        ASSERT_TRUE(shown);
        auto [left, right] = lumaDifference(*shown, *expected);
        EXPECT_LT(left, kSamePicture);
        EXPECT_LT(right, kSamePicture);
    }
}

}  // namespace
}  // namespace vm
