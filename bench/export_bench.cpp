// Export throughput beside the ffmpeg command-line tool doing the plain job in the same
// run: a 1080p 30 fps screen capture (HEVC, with a tone) written at start with our own
// writer, exported to MP4 (H.264 and HEVC, the export's bit rate, no B-frames) and to a
// GIF (24 fps, 900 wide). The frame drawer passes the screen picture through, so the
// figures are the exporter's own cost: reading, conversion, encoding and muxing. Last, the
// same capture with a new project's look (background, rounded corners, shadow, pointer,
// click zooms) drawn by the frame composer, beside the pass-through figure: what the look
// costs on top of encoding.
//
//   export_bench [--quick]     (--quick: a 2 s capture, for a smoke run)

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_drawer.h"
#include "render/gif_renderer.h"
#include "timeline/camera_timeline.h"
#include "timeline/clip_composition_builder.h"

namespace {

using namespace vm;
using bench::runFfmpeg;
using bench::secondsOf;

double ssimOf(const std::string& output) {
    const auto at = output.rfind("All:");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 4);
}

FrameDrawer passThrough(int width, int height) {
    return {width, height, [width, height](const QImage& screen, const QImage*, double) {
                return screen.size() == QSize(width, height)
                           ? screen
                           : screen.scaled(width, height, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
            }};
}

void report(const char* what, double frames, double ours, double theirs) {
    std::printf(
        "%-24s ours %6.2f s (%6.1f frames/s)   ffmpeg %6.2f s (%6.1f frames/s)   ours/ffmpeg "
        "%.2f\n",
        what, ours, frames / ours, theirs, frames / theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    testing::TempDir dir;
    testing::TestMovieSpec capture;
    capture.width = 1920;
    capture.height = 1080;
    capture.duration = quick ? 2 : 10;
    capture.codec = media::VideoCodec::hevc;
    const auto source = dir / "capture.mov";
    bench::writeInput(source, capture);
    ClipCompositionBuilder::Request request;
    request.asset = source;
    request.keptRanges = {KeptRange{Uuid::random(), 0, capture.duration, std::nullopt}};
    request.fullDuration = capture.duration;
    auto built = ClipCompositionBuilder::build(request);
    if (!built) {
        std::fprintf(stderr, "could not build the composition: %s\n",
                     built.error().message.c_str());
        return 1;
    }
    const double frames = capture.duration * 30;

    double passThroughH264 = 0;
    for (bool hevc : {false, true}) {
        const ExportEncoding encoding = ExportEncoding::choose(1920, 1080, {30, hevc});
        const double ours = secondsOf([&] {
            ExportRenderer exporter;
            auto done =
                exporter.exportMovie(built->composition, built->clipMap, passThrough(1920, 1080),
                                     {30, hevc}, built->cameraTrackID, built->audioMix,
                                     built->screenTransform, dir / "ours.mp4", {});
            if (!done) {
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
            }
            return done.ok();
        });
        const std::string codec =
            hevc ? "-c:v libx265 -x265-params log-level=error:bframes=0:keyint=60"
                 : "-c:v libx264 -bf 0 -g 60";
        const double theirs = secondsOf([&] {
            return runFfmpeg("-v info -i " + source.string() + " " + codec +
                             " -preset veryfast -b:v " + std::to_string(encoding.bitRate) +
                             " -c:a aac -b:a 192k -ar 48000 -ac 2 " + (dir / "ffmpeg.mp4").string())
                .has_value();
        });
        report(hevc ? "MP4 HEVC 1080p30" : "MP4 H.264 1080p30", frames, ours, theirs);
        if (!hevc) {
            passThroughH264 = ours;
        }
    }

    const double gifFrames = capture.duration * 24;
    const double ours = secondsOf([&] {
        GifRenderer renderer;
        return renderer
            .exportGif(built->composition, built->clipMap, passThrough(900, 506), 24, std::nullopt,
                       built->screenTransform, dir / "ours.gif", {})
            .ok();
    });
    const std::string frames24 = "fps=24,scale=900:506:flags=bicubic";
    const double theirs = secondsOf([&] {
        return runFfmpeg("-v info -i " + source.string() + " -lavfi \"" + frames24 +
                         ",split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1\" "
                         "-loop 0 " +
                         (dir / "ffmpeg.gif").string())
            .has_value();
    });
    report("GIF 900x506 24 fps", gifFrames, ours, theirs);
    for (const char* which : {"ours.gif", "ffmpeg.gif"}) {
        const auto output =
            runFfmpeg("-v info -i " + (dir / which).string() + " -i " + source.string() +
                      " -lavfi \"[1:v]" + frames24 + "[ref];[0:v][ref]ssim\" -f null -");
        std::printf("  SSIM of %-10s against the capture: %.4f\n", which,
                    output ? ssimOf(*output) : 0.0);
    }

    // A recording folder of the same picture, with the pointer circling and clicks that the
    // new project turns into zooms.
    testing::RecordingSpec recording;
    recording.capture = capture;
    recording.scale = 1;
    recording.clicks = 6;
    const auto folder = dir / "recording";
    if (auto made = testing::makeRecordingFolder(folder, recording); !made) {
        std::fprintf(stderr, "could not make the recording: %s\n", made.error().message.c_str());
        return 1;
    }
    const EventsFile events = testing::eventsFor(recording);
    ComposeSettings look = ComposeSettings::newProject();
    look.zoomSegments = CameraTimeline::initialZoomSegments(events, look.zoom);
    auto composer = FrameComposer::make(events, look, folder);
    if (!composer) {
        std::fprintf(stderr, "no composer for the recording\n");
        return 1;
    }
    const double composed = secondsOf([&] {
        ExportRenderer exporter;
        return exporter
            .exportMovie(built->composition, built->clipMap, drawerFor(*composer), {30, false},
                         built->cameraTrackID, built->audioMix, built->screenTransform,
                         dir / "composed.mp4", {})
            .ok();
    });
    std::printf(
        "%-24s ours %6.2f s (%6.1f frames/s) on a %dx%d canvas with %zu zooms; pass-through "
        "%.2f s, ratio %.2f\n",
        "MP4 H.264, new look", composed, frames / composed, composer->canvasW(),
        composer->canvasH(), look.zoomSegments.size(), passThroughH264, composed / passThroughH264);
    return 0;
}
