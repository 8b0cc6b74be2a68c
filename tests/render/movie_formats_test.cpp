#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "base/file_io.h"
#include "export_test_support.h"
#include "fixtures/foreign_movies.h"
#include "media/movie_info.h"
#include "media/still_image.h"
#include "media/video_decoder.h"
#include "models/events_file.h"
#include "models/recording_session.h"
#include "render/export_renderer.h"
#include "timeline/audio_waveform_extractor.h"

namespace vm {
namespace {

using testing::TempDir;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kSeconds = 2;  // every movie the tests make here is this long
// The sound is a tone from 0.5 s to 1.5 s of the 2 s movie, silence around it.
constexpr double kToneFrom = 0.5;
constexpr double kToneTo = 1.5;

// A 2 s movie of the moving test picture at 30 fps with the tone, made by the ffmpeg tool
// with the given codecs and output options.
Result<void> writeMovie(const std::filesystem::path& path, const std::string& codecs) {
    const std::string tone =
        "sine=frequency=440:sample_rate=48000:duration=2,volume=0:enable='lt(t," +
        std::to_string(kToneFrom) + ")+gte(t," + std::to_string(kToneTo) + ")'";
    return testing::runFfmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 -f lavfi -i \"" + tone + "\" " +
        codecs + " -shortest '" + path.string() + "'");
}

// Where the movie's own time starts in the file's timestamps, in seconds: its first
// timestamp in containers with a running clock (whose zero means nothing); in those that
// cannot say when a track starts (all but MP4 and QuickTime), its first picture, which in
// these movies comes after the sound by no more than the sound's start-up (an encoder's
// reordering delay moves both tracks alike); else 0.
double movieOrigin(const std::filesystem::path& movie, bool runningClock) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, movie.c_str(), nullptr, nullptr) < 0) {
        return 0;
    }
    double start = 0;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (runningClock && input->start_time != AV_NOPTS_VALUE) {
            start = static_cast<double>(input->start_time) / AV_TIME_BASE;
        } else if (!runningClock && video >= 0 &&
                   std::string(input->iformat->name).rfind("mov,", 0) != 0 &&
                   input->streams[video]->start_time != AV_NOPTS_VALUE) {
            const AVStream* stream = input->streams[video];
            const double first =
                static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
            start = first > 0 && first < 1 ? first : 0;
        }
    }
    avformat_close_input(&input);
    return start;
}

// The conversion through colour: to 8-bit RGB by the tool's own conversion, which reads the
// file's matrix and levels and rounds as our decoder's does, then to BT.709 video levels.
constexpr const char* kThroughColour = ",format=rgb24,scale=out_color_matrix=bt709:out_range=tv";

// The luma plane of the first frame the ffmpeg tool decodes at or after `seconds` of the
// file's own timestamps (decoding from the start, not seeking; its first frame without a
// time),
// converted to 4:2:0 at video levels as our decoder hands frames out.
// With `throughColour` (a picture stored as RGB, or as YUV with the SD matrix), the
// picture's colours are converted with the BT.709 matrix, as ours are.
std::optional<std::vector<uint8_t>> ffmpegLuma(const std::filesystem::path& movie,
                                               std::optional<double> seconds,
                                               const std::filesystem::path& scratch,
                                               bool throughColour = false) {
    char select[64] = "null";
    if (seconds) {
        std::snprintf(select, sizeof select, "select='gte(t,%.6f)'", *seconds);
    }
    if (!testing::runFfmpeg(std::string(seconds ? "-copyts " : "") + "-i '" + movie.string() +
                            "' -map 0:v:0 -vf \"" + select + (throughColour ? kThroughColour : "") +
                            "\" -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + scratch.string() +
                            "'")) {
        return std::nullopt;
    }
    auto bytes = readFile(scratch);
    if (!bytes || bytes->size() < static_cast<size_t>(kWidth * kHeight)) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes->begin(), bytes->begin() + kWidth * kHeight);
}

// The BT.709 video-level luma of a pixel of a BGRA picture.
int lumaOfColour(const uint8_t* bgra) {
    return static_cast<int>(
        std::lround(16 + 219.0 / 255 * (0.0722 * bgra[0] + 0.7152 * bgra[1] + 0.2126 * bgra[2])));
}

// The mean absolute difference of a frame's luma from `luma`, in levels; a frame handed out
// as colours counts with the luma of its colours.
double lumaDifference(const media::VideoFrame& frame, const std::vector<uint8_t>& luma) {
    const media::ImageView view = frame.view();
    EXPECT_EQ(view.width, kWidth);
    EXPECT_EQ(view.height, kHeight);
    if (view.width != kWidth || view.height != kHeight) {
        return 255;
    }
    const bool colour = view.format == media::PixelFormat::bgra;
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = view.data[0] + static_cast<ptrdiff_t>(y) * view.stride[0];
        for (int x = 0; x < kWidth; ++x) {
            const int ours = colour ? lumaOfColour(row + 4 * x) : row[x];
            sum += std::abs(ours - static_cast<int>(luma[static_cast<size_t>(y * kWidth + x)]));
        }
    }
    return sum / (kWidth * kHeight);
}

// The first frame of a movie as RGB, converted by the ffmpeg tool with the matrix and levels
// the file is tagged with, as players show it.
std::optional<std::vector<uint8_t>> ffmpegColours(const std::filesystem::path& movie,
                                                  const std::filesystem::path& scratch) {
    if (!testing::runFfmpeg("-i '" + movie.string() +
                            "' -map 0:v:0 -frames:v 1 -vf format=rgb24 -f rawvideo '" +
                            scratch.string() + "'")) {
        return std::nullopt;
    }
    auto bytes = readFile(scratch);
    if (!bytes || bytes->size() != static_cast<size_t>(kWidth * kHeight * 3)) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The RGB bytes of a picture of kWidth × kHeight.
std::vector<uint8_t> rgbOf(const media::BgraImage& image) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth * kHeight * 3));
    for (size_t i = 0; i < static_cast<size_t>(kWidth * kHeight); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            rgb[i * 3 + c] = image.pixels[i * 4 + 2 - c];
        }
    }
    return rgb;
}

// The mean absolute difference of each of red, green and blue between two RGB pictures of
// kWidth × kHeight, in levels.
std::array<double, 3> colourDifference(const std::vector<uint8_t>& a,
                                       const std::vector<uint8_t>& b) {
    std::array<double, 3> sum{};
    for (size_t i = 0; i < a.size(); ++i) {
        sum[i % 3] += std::abs(a[i] - b[i]);
    }
    for (double& channel : sum) {
        channel /= kWidth * kHeight;
    }
    return sum;
}

// Frames of the same moment decoded by us and by the ffmpeg tool differ by rounding at
// most; the test picture moves by more than this from one frame to the next.
constexpr double kSameFrame = 1.0;
// The same frame after the export's encoder.
constexpr double kSameEncodedFrame = 4.0;

// Our decode of the moment, by a decoder that has just been sought there, against the
// ffmpeg tool's decode of the same frame, found by its timestamp in the file: ours count
// from the movie's origin (movieOrigin).
void expectFrameAsFfmpegDecodesIt(media::VideoDecoder& decoder, double seconds, double origin,
                                  const std::filesystem::path& movie, const TempDir& dir,
                                  bool throughColour) {
    SCOPED_TRACE("at " + std::to_string(seconds) + " s");
    auto frame = decoder.frameAt(seconds);
    ASSERT_TRUE(frame) << frame.error().message;
    ASSERT_TRUE(frame.value());
    const double pts = frame.value()->pts();
    EXPECT_LE(pts, seconds + 1e-6);
    EXPECT_GT(pts, seconds - 1.0 / 30 - 1e-3) << "the frame showing at the moment";
    auto expected = ffmpegLuma(movie, pts + origin - 0.002, dir / "expected.yuv", throughColour);
    ASSERT_TRUE(expected);
    EXPECT_LT(lumaDifference(*frame.value(), *expected), kSameFrame);
}

// Writes the movie `file` in `dir` with `codecs` (see writeMovie), imports it and checks what
// the library shows of it: the picture's size, the 2 s and a thumbnail of its shape. The
// imported movie, or an empty path when it could not be written or imported.
std::filesystem::path importShown(const TempDir& dir, const char* file, const char* codecs) {
    const auto source = dir / file;
    auto written = writeMovie(source, codecs);
    EXPECT_TRUE(written) << (written ? "" : written.error().message);
    if (!written) {
        return {};
    }
    auto session = RecordingSession::importVideo(source, dir / "root", Date::fromUnix(0));
    EXPECT_TRUE(session) << (session ? "" : session.error().message);
    if (!session) {
        return {};
    }
    auto events = EventsFile::load(session->folderURL / RecordingSession::kEventsFile);
    EXPECT_TRUE(events) << (events ? "" : events.error().message);
    if (events) {
        EXPECT_EQ(events->meta.pixelWidth, kWidth);
        EXPECT_EQ(events->meta.pixelHeight, kHeight);
        EXPECT_NEAR(events->meta.duration, kSeconds, 0.1);
    }
    const auto movie = session->folderURL / RecordingSession::kCaptureMovie;
    auto still = media::stillImage(movie, 0.5, 160, 160);
    EXPECT_TRUE(still) << (still ? "" : still.error().message);
    if (still) {
        EXPECT_EQ(still->width, 160);
        EXPECT_EQ(still->height, 120);
    }
    return movie;
}

// Exports the movie's first second as it stands, at its own size and 30 fps, with its sound.
Result<void> exportFirstSecond(const std::filesystem::path& movie,
                               const std::filesystem::path& to) {
    auto built = testing::buildExport(movie, 1.0);
    ExportRenderer exporter;
    return exporter.exportMovie(built.composition, built.clipMap,
                                testing::scalingDrawer(kWidth, kHeight), {30, false},
                                built.cameraTrackID, built.audioMix, built.screenTransform, to, {});
}

TEST(MovieFormatsTest, EveryContainerTheFfmpegToolWritesImportsShowsAndExports) {
    struct Case {
        const char* file;
        const char* codecs;
        bool runningClock = false;  // MPEG transport and program streams
        bool sdMatrix = false;      // its pictures are tagged with the SD matrix
        // How late the ffmpeg tool times the pictures, in frames: by the packet whose
        // decoding let them out, where the file keeps no presentation times.
        int toolLateFrames = 0;
    };
    const Case cases[] = {
        {"mp4.mp4", "-c:v libx264 -c:a aac"},
        {"fragmented.mp4", "-c:v libx264 -c:a aac -movflags frag_keyframe+empty_moov"},
        {"mov.mov", "-c:v libx264 -c:a aac"},
        {"matroska.mkv", "-c:v libx264 -c:a aac"},
        {"webm.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus"},
        // JPEG pictures are SD, full-range YUV.
        {.file = "mjpeg.avi", .codecs = "-c:v mjpeg -c:a pcm_s16le", .sdMatrix = true},
        {"mpeg4.avi", "-c:v mpeg4 -c:a libmp3lame"},
        {.file = "h264.avi", .codecs = "-c:v libx264 -c:a libmp3lame", .toolLateFrames = 2},
        {"transport.ts", "-c:v libx264 -c:a aac -f mpegts", true},
        // Its 33-bit clock wraps a third of a second in.
        {"wrapping.ts", "-c:v libx264 -c:a aac -output_ts_offset 95442 -f mpegts", true},
        {"program.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true},
        {"flash.flv", "-c:v libx264 -c:a aac"},
        {"ogg.ogv", "-c:v libtheora -c:a libvorbis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const auto movie = importShown(dir, c.file, c.codecs);
        ASSERT_FALSE(movie.empty());

        {
            auto decoder = media::VideoDecoder::open(movie);
            ASSERT_TRUE(decoder) << decoder.error().message;
            auto first = decoder->frameAt(0);
            ASSERT_TRUE(first) << first.error().message;
            ASSERT_TRUE(first.value());
            EXPECT_GE(first.value()->pts(), 0) << "the movie starts with its first frame";
            EXPECT_LT(first.value()->pts(), 0.1);
            auto expected = ffmpegLuma(movie, std::nullopt, dir / "first.yuv", c.sdMatrix);
            ASSERT_TRUE(expected);
            EXPECT_LT(lumaDifference(*first.value(), *expected), kSameFrame) << "frame 0";
        }
        {
            // A fresh decoder seeks to the moment; going back seeks again.
            auto decoder = media::VideoDecoder::open(movie);
            ASSERT_TRUE(decoder) << decoder.error().message;
            const double origin = movieOrigin(movie, c.runningClock) + c.toolLateFrames / 30.0;
            expectFrameAsFfmpegDecodesIt(*decoder, 1.3, origin, movie, dir, c.sdMatrix);
            expectFrameAsFfmpegDecodesIt(*decoder, 0.4, origin, movie, dir, c.sdMatrix);
        }

        auto analysed = AudioWaveformExtractor::analyze(movie, kSeconds);
        ASSERT_EQ(analysed.kind, AudioWaveformExtractor::Outcome::Kind::envelope);
        const AudioEnvelope& envelope = *analysed.envelope;
        EXPECT_GT(envelope.levels(kToneFrom + 0.15, kToneTo - 0.15).rms, -30) << "the tone";
        EXPECT_LT(envelope.levels(0.05, kToneFrom - 0.15).peak, -50) << "silence before";
        EXPECT_LT(envelope.levels(kToneTo + 0.15, 1.9).peak, -50) << "silence after";

        const auto exported = dir / "export.mp4";
        auto done = exportFirstSecond(movie, exported);
        ASSERT_TRUE(done) << done.error().message;
        auto info = media::probeMovie(exported);
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_NEAR(info->duration.value_or(0), 1.0, 0.1);
        EXPECT_TRUE(info->firstTrack(media::TrackKind::audio));
        auto played = media::VideoDecoder::open(exported);
        ASSERT_TRUE(played) << played.error().message;
        auto sourceFirst = ffmpegLuma(movie, std::nullopt, dir / "first.yuv", c.sdMatrix);
        ASSERT_TRUE(sourceFirst);
        int frames = 0;
        for (;;) {
            auto frame = played->next();
            ASSERT_TRUE(frame) << frame.error().message;
            if (!frame.value()) {
                break;
            }
            if (frames == 0) {
                EXPECT_LT(lumaDifference(*frame.value(), *sourceFirst), kSameEncodedFrame)
                    << "the export starts with the movie's first frame";
            }
            ++frames;
        }
        EXPECT_EQ(frames, 30);
    }
}

TEST(MovieFormatsTest, EveryPictureFormatImportsShowsAndExports) {
    // Deep colour (10 bits, as phones and cameras record HDR and HEVC), full chroma, 4:2:2,
    // full-range JPEG levels, and pictures stored as RGB(A) (lossless screen recordings).
    struct Case {
        const char* file;
        const char* codecs;
        bool rgb = false;
    };
    const Case cases[] = {
        {"hevc10.mp4", "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 -c:a aac"},
        {"h264-444.mp4", "-c:v libx264 -pix_fmt yuv444p -c:a aac"},
        {"h264-422-10.mov", "-c:v libx264 -pix_fmt yuv422p10le -c:a aac"},
        {"fullrange.mp4", "-c:v libx264 -pix_fmt yuvj420p -c:a aac"},
        {"prores.mov", "-c:v prores_ks -profile:v 3 -c:a pcm_s16le"},
        {"prores4444.mov", "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le -c:a pcm_s16le"},
        {"animation.mov", "-c:v qtrle -c:a pcm_s16le", true},
        {"png.mov", "-c:v png -pix_fmt rgba -c:a pcm_s16le", true},
        {"ffv1.mkv", "-c:v ffv1 -pix_fmt bgr0 -c:a flac", true},
        {"av1.mkv", "-c:v libsvtav1 -preset 12 -c:a libopus"},
        {"vp9-444.webm",
         "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv444p -c:a libopus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const auto movie = importShown(dir, c.file, c.codecs);
        ASSERT_FALSE(movie.empty());

        const auto exported = dir / "export.mp4";
        auto done = exportFirstSecond(movie, exported);
        ASSERT_TRUE(done) << done.error().message;
        auto played = media::VideoDecoder::open(exported);
        ASSERT_TRUE(played) << played.error().message;
        auto first = played->next();
        ASSERT_TRUE(first) << first.error().message;
        ASSERT_TRUE(first.value());
        auto sourceFirst = ffmpegLuma(movie, std::nullopt, dir / "first.yuv", c.rgb);
        ASSERT_TRUE(sourceFirst);
        EXPECT_LT(lumaDifference(*first.value(), *sourceFirst), kSameEncodedFrame)
            << "the export shows the movie's first frame";
    }
}

TEST(MovieFormatsTest, PicturesShowAndExportInTheColoursTheirMatrixStandsFor) {
    // Quarters of saturated red, green, blue and yellow, stored with the matrix and levels the
    // file is tagged with: SD video (DVDs, some cameras) beside our own HD kind. Read with
    // the wrong matrix, green moves by some thirty levels.
    struct Case {
        const char* file;
        const char* conversion;  // from RGB, the filter that stores the picture
        const char* tags;
    };
    const Case cases[] = {
        {"sd.mp4", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
         "-colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"},
        {"sd-fullrange.mp4", "scale=out_color_matrix=bt601:out_range=pc,format=yuvj420p",
         "-color_range pc -colorspace bt470bg -color_primaries bt470bg -color_trc gamma28"},
        {"hd.mp4", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
         "-colorspace bt709 -color_primaries bt709 -color_trc bt709"},
    };
    // Our conversions and the tool's round and filter chroma differently, and the export
    // is encoded once more.
    constexpr double kSameColour = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const auto source = dir / c.file;
        ASSERT_TRUE(testing::runFfmpeg(
            "-f lavfi -i \"color=red:160x120:d=2[r];color=0x00C000:160x120:d=2[g];"
            "color=blue:160x120:d=2[b];color=yellow:160x120:d=2[y];[r][g]hstack[top];"
            "[b][y]hstack[bottom];[top][bottom]vstack,format=rgb24\" -vf " +
            std::string(c.conversion) + " " + c.tags + " -c:v libx264 -r 30 '" + source.string() +
            "'"));
        auto sourceColours = ffmpegColours(source, dir / "source.rgb");
        ASSERT_TRUE(sourceColours);

        auto session = RecordingSession::importVideo(source, dir / "root", Date::fromUnix(0));
        ASSERT_TRUE(session) << session.error().message;
        const auto movie = session->folderURL / RecordingSession::kCaptureMovie;

        auto still = media::stillImage(movie, 0, kWidth, kHeight);
        ASSERT_TRUE(still) << still.error().message;
        ASSERT_EQ(still->width, kWidth);
        ASSERT_EQ(still->height, kHeight);
        for (double channel : colourDifference(*sourceColours, rgbOf(*still))) {
            EXPECT_LT(channel, kSameColour) << "the thumbnail";
        }

        const auto exported = dir / "export.mp4";
        auto done = exportFirstSecond(movie, exported);
        ASSERT_TRUE(done) << done.error().message;
        auto exportedColours = ffmpegColours(exported, dir / "export.rgb");
        ASSERT_TRUE(exportedColours);
        for (double channel : colourDifference(*sourceColours, *exportedColours)) {
            EXPECT_LT(channel, kSameColour) << "the export";
        }
    }
}

}  // namespace
}  // namespace vm
