// GIF export beside the ffmpeg command-line tool's two-pass GIF (palettegen, then
// paletteuse) of the same recording at the same size and frame rate, in the same run: a
// 2880×1800 60 fps screen capture written at start with our own writer, made into a 10 s
// GIF at 15 fps, 900 pixels wide. Our side draws the frames by scaling the screen picture
// to the canvas, as the ffmpeg side does, so both make the same picture; each GIF's SSIM is
// measured by the ffmpeg tool's ssim filter against the capture scaled by ffmpeg. Beside
// it, the reading alone (decoding, and the pictures the GIF shows converted): the floor
// under our side. Then the same capture with a new project's look (background, rounded
// corners, shadow, pointer, click zooms), the export a user makes. Each time is the median of the
// runs; the ratio ours/ffmpeg is printed last. Beside both, gifski (the build of the npm
// package `gifski` that the build fetched for this benchmark) with its defaults on the
// frames our export draws, saved as PNG files beforehand: its time is that of making the GIF
// from frames already made. Ours is timed twice: the whole export, and our GIF export of
// those same frames, loaded from the PNG files into memory before timing and handed over
// by a drawer that draws nothing (the export's clock is a tiny movie of the same length,
// whose decoding costs next to nothing), so that this time and gifski's are of the same
// work. Every GIF shows source frame 4i (60 fps) as its image i, the ffmpeg tool's too (its
// frames are picked by number, not by its fps filter, which takes 4i + 1 here); each GIF's
// SSIM is measured in yuv444p against those same source frames, read as BT.709 (as our
// export reads both the capture and the tagged testsrc2 movie) and scaled to the GIF's
// size with lanczos, image i against frame 4i.
//
//   gif_bench [--quick] [--hevc] [--testsrc2 [--bframes]] [--keep DIR] [--ours] [runs]
//     --quick: a 960×600 2 s capture, for a smoke run; --hevc: the capture in HEVC (what
//     hardware capture writes) instead of H.264 (software capture); --testsrc2: the
//     recording's picture is the ffmpeg tool's testsrc2 pattern at the same size, rate and
//     length, in H.264 (libx264, veryfast, CRF 18, six threads: the same movie on any
//     machine; tagged BT.709, so every reader takes the same colours) without B-frames, or
//     with its default
//     B-frames given --bframes; --keep DIR: the recording folder, written on the first run
//     and reused after; --ours: our plain export alone, nothing beside it (for a
//     profiler); runs: default 3.

#include <QGuiApplication>
#include <QImage>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "image/resample.h"
#include "render/export_frame_source.h"
#include "render/frame_composer.h"
#include "render/frame_drawer.h"
#include "render/gif_renderer.h"
#include "timeline/camera_timeline.h"
#include "timeline/clip_composition_builder.h"

namespace {

using namespace vm;
using bench::runFfmpeg;
using bench::secondsOf;
namespace fs = std::filesystem;

double ssimOf(const std::string& output) {
    const auto at = output.rfind("All:");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 4);
}

// CPU seconds used so far by this process (all its threads) or by its finished children.
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Scales the screen picture to the canvas with the frame composer's resampling. Like the
// composer, it says that a picture
// made at half size draws the frame as well wherever the canvas is at most half as wide.
FrameDrawer scaling(int width, int height, int sourceWidth) {
    auto scale = [width, height](const QImage& screen, const QImage*, double) {
        QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        image::resampleInto(canvas, QRectF(0, 0, width, height), screen,
                            QRectF(0, 0, screen.width(), screen.height()));
        return canvas;
    };
    return {width, height, scale,
            [half = width * 2 <= sourceWidth](double) { return half ? 0.5 : 1; },
            [scale](const QImage& screen, const QImage* camera, double t, double) {
                return scale(screen, camera, t);
            }};
}

// The frames `drawer` draws, each also saved as a PNG file in `folder`.
FrameDrawer saving(const FrameDrawer& drawer, const fs::path& folder) {
    auto count = std::make_shared<int>(0);
    auto save = [folder, count](QImage frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", (*count)++);
        frame.save(QString::fromStdString((folder / name).string()));
        return frame;
    };
    FrameDrawer out = drawer;
    out.compose = [compose = drawer.compose, save](const QImage& screen, const QImage* camera,
                                                   double t) {
        return save(compose(screen, camera, t));
    };
    if (drawer.composeAtScale) {
        out.composeAtScale = [compose = drawer.composeAtScale, save](
                                 const QImage& screen, const QImage* camera, double t,
                                 double scale) { return save(compose(screen, camera, t, scale)); };
    }
    return out;
}

// Hands over frames made beforehand, output frame i being the one at source time i / fps;
// draws nothing.
FrameDrawer handingOver(const std::vector<QImage>& frames, int fps) {
    return {frames.front().width(), frames.front().height(),
            [&frames, fps](const QImage&, const QImage*, double t) {
                const auto i =
                    std::clamp<long>(std::lround(t * fps), 0, static_cast<long>(frames.size()) - 1);
                return frames[static_cast<size_t>(i)];
            }};
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    bool quick = false;
    bool hevc = false;
    bool oursOnly = false;
    bool pattern = false;
    bool bFrames = false;
    fs::path kept;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            quick = true;
        } else if (std::string(argv[i]) == "--ours") {
            oursOnly = true;
        } else if (std::string(argv[i]) == "--hevc") {
            hevc = true;
        } else if (std::string(argv[i]) == "--testsrc2") {
            pattern = true;
        } else if (std::string(argv[i]) == "--bframes") {
            bFrames = true;
        } else if (std::string(argv[i]) == "--keep" && i + 1 < argc) {
            kept = argv[++i];
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    testing::TempDir dir;
    testing::RecordingSpec recording;
    recording.capture.width = quick ? 960 : 2880;
    recording.capture.height = quick ? 600 : 1800;
    recording.capture.frameRate = 60;
    recording.capture.duration = quick ? 2 : 10;
    recording.scale = 2;
    recording.clicks = 6;
    if (hevc) {
        recording.capture.codec = media::VideoCodec::hevc;
    }
    const fs::path folder = kept.empty() ? dir / "recording" : kept;
    if (!fs::exists(folder / "capture.mov")) {
        std::printf("writing a %dx%d %.0f fps %s capture of %.0f s\n", recording.capture.width,
                    recording.capture.height, recording.capture.frameRate, hevc ? "HEVC" : "H.264",
                    recording.capture.duration);
        std::fflush(stdout);
        if (auto made = testing::makeRecordingFolder(folder, recording); !made) {
            std::fprintf(stderr, "could not make the recording: %s\n",
                         made.error().message.c_str());
            return 1;
        }
        if (pattern) {
            std::printf("replacing its picture with testsrc2%s\n",
                        bFrames ? ", with B-frames" : "");
            std::fflush(stdout);
            const std::string size = std::to_string(recording.capture.width) + "x" +
                                     std::to_string(recording.capture.height);
            if (!runFfmpeg("-v error -y -f lavfi -i testsrc2=s=" + size +
                           ":r=" + std::to_string(static_cast<int>(recording.capture.frameRate)) +
                           ":d=" + std::to_string(static_cast<int>(recording.capture.duration)) +
                           " -c:v libx264 -preset veryfast -crf 18 -threads 6 -pix_fmt yuv420p"
                           " -colorspace bt709 -color_primaries bt709 -color_trc bt709" +
                           (bFrames ? "" : " -bf 0") + " " + (folder / "capture.mov").string())) {
                std::fprintf(stderr, "could not make the testsrc2 movie\n");
                return 1;
            }
        }
    }
    const fs::path source = folder / "capture.mov";
    ClipCompositionBuilder::Request request;
    request.asset = source;
    request.keptRanges = {KeptRange{Uuid::random(), 0, recording.capture.duration, std::nullopt}};
    request.fullDuration = recording.capture.duration;
    auto built = ClipCompositionBuilder::build(request);
    if (!built) {
        std::fprintf(stderr, "could not build the composition: %s\n",
                     built.error().message.c_str());
        return 1;
    }
    constexpr int kFps = 15;
    const int width = GifRenderer::kResolutionCap;
    const int height = recording.capture.height * width / recording.capture.width / 2 * 2;
    auto exportWith = [&](const FrameDrawer& drawer, const fs::path& to) {
        return secondsOf([&] {
            GifRenderer renderer;
            auto done = renderer.exportGif(built->composition, built->clipMap, drawer, kFps,
                                           built->cameraTrackID, built->screenTransform, to, {});
            if (!done) {
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
            }
            return done.ok();
        });
    };
    // The source frames the GIF shows: frame n·k for image n, k source frames per GIF frame,
    // numbered from 0 and stamped n / kFps; the GIFs' images are stamped alike, so the SSIM
    // pairs them by number rather than by rounded delays.
    const std::string shown = "select=not(mod(n\\," +
                              std::to_string(static_cast<int>(recording.capture.frameRate) / kFps) +
                              ")),settb=1/" + std::to_string(kFps) + ",setpts=N";
    const std::string size = std::to_string(width) + ":" + std::to_string(height);
    const std::string frames =
        shown + ",scale=" + size + ":flags=bicubic:in_color_matrix=bt709:in_range=tv";
    // Made RGB as our export makes it, then taken to yuv444p by the same conversion as the
    // GIFs' RGB.
    const std::string reference = shown + ",scale=" + size +
                                  ":flags=lanczos:in_color_matrix=bt709:in_range=tv,format=rgb24,"
                                  "format=yuv444p";
    // Our frames as PNG files, for gifski.
    const fs::path pngs = dir / "frames";
    if (!oursOnly) {
        fs::create_directories(pngs);
        exportWith(saving(scaling(width, height, recording.capture.width), pngs),
                   dir / "saved.gif");
    }
    const std::string gifski = std::string(VELLOMARK_GIFSKI) + " --quiet --fps " +
                               std::to_string(kFps) + " --width " + std::to_string(width) + " -o " +
                               (dir / "gifski.gif").string() + " " + (pngs / "frame*.png").string();
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ourCpu;
    std::vector<double> theirCpu;
    std::vector<double> gifskis;
    std::vector<double> gifskiCpu;
    // The same frames held in memory for our GIF export, with a tiny movie of the same
    // length for its clock.
    std::vector<QImage> made;
    std::optional<ClipCompositionBuilder::Built> clock;
    if (!oursOnly) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(pngs)) {
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            made.push_back(QImage(QString::fromStdString(file.string()))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        if (made.empty() || made.front().isNull()) {
            std::fprintf(stderr, "could not load the saved frames\n");
            return 1;
        }
        testing::TestMovieSpec tiny;
        tiny.width = 64;
        tiny.height = 40;
        tiny.frameRate = kFps;
        tiny.duration = recording.capture.duration;
        tiny.audio = {};
        bench::writeInput(dir / "clock.mov", tiny);
        clock = bench::buildWhole(dir / "clock.mov", recording.capture.duration);
    }
    std::vector<double> sameFrames;
    std::vector<double> sameFramesCpu;
    for (int run = 0; run < runs; ++run) {
        double cpu = cpuSeconds(RUSAGE_SELF);
        ours.push_back(
            exportWith(scaling(width, height, recording.capture.width), dir / "ours.gif"));
        ourCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
        if (oursOnly) {
            continue;
        }
        cpu = cpuSeconds(RUSAGE_CHILDREN);
        theirs.push_back(secondsOf([&] {
            return runFfmpeg("-v info -i " + source.string() + " -lavfi \"" + frames +
                             ",split[a][b];[a]palettegen[p];[b][p]paletteuse\" -loop 0 " +
                             (dir / "ffmpeg.gif").string())
                .has_value();
        }));
        theirCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
        cpu = cpuSeconds(RUSAGE_CHILDREN);
        gifskis.push_back(secondsOf([&] { return std::system(gifski.c_str()) == 0; }));
        gifskiCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
        cpu = cpuSeconds(RUSAGE_SELF);
        sameFrames.push_back(secondsOf([&] {
            GifRenderer renderer;
            auto done = renderer.exportGif(clock->composition, clock->clipMap,
                                           handingOver(made, kFps), kFps, clock->cameraTrackID,
                                           clock->screenTransform, dir / "same-frames.gif", {});
            if (!done) {
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
            }
            return done.ok();
        }));
        sameFramesCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
    }
    // A GIF's SSIM against the capture scaled by the ffmpeg tool, and its size in MB.
    auto measure = [&](const char* name) {
        const auto output =
            runFfmpeg("-v info -i " + (dir / name).string() + " -i " + source.string() +
                      " -lavfi \"[1:v]" + reference + "[ref];[0:v]settb=1/" + std::to_string(kFps) +
                      ",setpts=N,format=yuv444p[gif];[gif][ref]ssim\" -f null -");
        return std::pair(output ? ssimOf(*output) : 0.0,
                         static_cast<double>(fs::file_size(dir / name)) / 1e6);
    };
    if (oursOnly) {
        const auto [ssim, megabytes] = measure("ours.gif");
        std::printf("ours %.2f s (%.1f CPU-s)   %.2f MB   SSIM %.4f   median of %d\n", median(ours),
                    median(ourCpu), megabytes, ssim, runs);
        return 0;
    }
    // The floor under our side: decoding the capture and converting the pictures the GIF
    // shows, at half size, with nothing drawn or written.
    std::vector<double> reading;
    for (int run = 0; run < runs; ++run) {
        reading.push_back(secondsOf([&] {
            auto tracks = ExportFrameSource::chooseTracks(built->composition, std::nullopt);
            if (!tracks) {
                return false;
            }
            auto source = ExportFrameSource::open(built->composition, *tracks,
                                                  built->screenTransform, nullptr);
            if (!source) {
                return false;
            }
            for (int i = 0; i < kFps * recording.capture.duration; ++i) {
                auto picture = source->screenAt(static_cast<double>(i) / kFps, true);
                if (!picture || !picture.value()) {
                    return false;
                }
            }
            return true;
        }));
    }
    std::printf("GIF %dx%d, %d fps, %.0f s, medians of %d\n", width, height, kFps,
                recording.capture.duration, runs);
    double ssim[3] = {};
    double megabytes[3] = {};
    const char* names[3] = {"ours.gif", "ffmpeg.gif", "gifski.gif"};
    for (int i = 0; i < 3; ++i) {
        std::tie(ssim[i], megabytes[i]) = measure(names[i]);
    }
    std::printf("  ours   %6.2f s (%6.1f CPU-s)   %6.2f MB   SSIM %.4f\n", median(ours),
                median(ourCpu), megabytes[0], ssim[0]);
    std::printf("  of which reading alone (decoding, half-size pictures) %6.2f s\n",
                median(reading));
    const auto [sameSsim, sameMegabytes] = measure("same-frames.gif");
    std::printf(
        "  ours on the frames gifski gets, made beforehand and held in memory %6.2f s "
        "(%6.1f CPU-s)   %6.2f MB   SSIM %.4f\n",
        median(sameFrames), median(sameFramesCpu), sameMegabytes, sameSsim);
    std::printf(
        "  ffmpeg %6.2f s (%6.1f CPU-s)   %6.2f MB   SSIM %.4f   (palettegen, then paletteuse)\n",
        median(theirs), median(theirCpu), megabytes[1], ssim[1]);
    std::printf(
        "  gifski %6.2f s (%6.1f CPU-s)   %6.2f MB   SSIM %.4f   (its defaults, on our frames "
        "saved as PNG)\n",
        median(gifskis), median(gifskiCpu), megabytes[2], ssim[2]);

    // The export a user makes: a new project's look at the GIF cap.
    const EventsFile events = testing::eventsFor(recording);
    ComposeSettings look = ComposeSettings::newProject();
    look.zoomSegments = CameraTimeline::initialZoomSegments(events, look.zoom);
    look.resolutionCap = GifRenderer::resolutionCap(look.resolutionCap);
    auto composer = FrameComposer::make(events, look, folder);
    if (!composer) {
        std::fprintf(stderr, "no composer for the recording\n");
        return 1;
    }
    std::vector<double> composed;
    for (int run = 0; run < runs; ++run) {
        composed.push_back(exportWith(drawerFor(*composer), dir / "composed.gif"));
    }
    std::printf("  ours with a new project's look (%dx%d, %zu zooms) %6.2f s   %6.2f MB\n",
                composer->canvasW(), composer->canvasH(), look.zoomSegments.size(),
                median(composed), static_cast<double>(fs::file_size(dir / "composed.gif")) / 1e6);
    std::printf("size ours/ffmpeg %.2f   SSIM ours-ffmpeg %+.5f   time ours/ffmpeg %.2f\n",
                megabytes[0] / megabytes[1], ssim[0] - ssim[1], median(ours) / median(theirs));
    std::printf(
        "size ours/gifski %.2f   SSIM ours-gifski %+.5f   time ours/gifski %.2f (whole "
        "export)   %.2f (on the same frames)\n",
        megabytes[0] / megabytes[2], ssim[0] - ssim[2], median(ours) / median(gifskis),
        median(sameFrames) / median(gifskis));
    return 0;
}
