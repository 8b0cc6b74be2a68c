// Our MP4 export beside the ffmpeg command-line tool's plain transcode of the same file, in
// one run. The input is a 2880 × 1800 60 fps screen recording (H.264, then HEVC as hardware
// capture writes it) with a tone, a pointer circling over it and 6 clicks. We export it
// with a new project's look and its automatic zooms to H.264 at the canvas size and the
// bit rate the export chooses; the anchor scales the same file to the same size with the
// same encoder, preset, bit rate, no B-frames, the same key-frame interval and AAC audio.
// The two alternate, three rounds each, and the medians are compared, so a change in the
// machine's load falls on both. Wall and CPU seconds (ours: the process; the anchor: its
// child) are printed, then where our export's time went, and the ratios last (CPU seconds
// are the steadier figure on a loaded machine).
//
//   export_side_by_side_bench [--cores N] [--seconds S] [--rounds R]
//
// --cores N pins the process (and so the ffmpeg tool it starts) to the first N cores it
// may run on; --seconds sets the recording's length (20 by default); --rounds the number
// of alternations (3). Run it with QT_QPA_PLATFORM=offscreen where no display is open.

#include <QGuiApplication>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_drawer.h"
#include "timeline/camera_timeline.h"
#include "timeline/clip_composition_builder.h"

namespace {

using namespace vm;

struct Options {
    int cores = 0;  // 0: every core the process may run on
    double seconds = 20;
    int rounds = 3;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--cores")
            options.cores = std::atoi(argv[i + 1]);
        else if (name == "--seconds")
            options.seconds = std::atof(argv[i + 1]);
        else if (name == "--rounds")
            options.rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    return options;
}

// Keeps the first `cores` cores of the process's affinity; returns how many it now has.
int pin(int cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    if (cores > 0) {
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &kept);
                ++taken;
            }
        if (sched_setaffinity(0, sizeof kept, &kept) != 0) {
            std::perror("sched_setaffinity");
            std::exit(1);
        }
        allowed = kept;
    }
    return CPU_COUNT(&allowed);
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
    double wall = 0;
    double cpu = 0;
};

// Wall and CPU seconds of `work`; CPU of this process, or of its waited-for children.
Sample measure(int who, const std::function<bool()>& work) {
    const double before = cpuSeconds(who);
    const double wall = bench::secondsOf(work);
    return {wall, cpuSeconds(who) - before};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Medians {
    double wall = 0;
    double cpu = 0;
};

Medians medians(const std::vector<Sample>& samples) {
    std::vector<double> wall, cpu;
    for (const Sample& s : samples) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    return {median(wall), median(cpu)};
}

struct Outcome {
    const char* source = "";
    Medians ours, theirs;
    ExportRenderer::StageSeconds stages;
};

Outcome runFor(media::VideoCodec codec, const Options& options, const testing::TempDir& dir) {
    const bool hevc = codec == media::VideoCodec::hevc;
    Outcome outcome;
    outcome.source = hevc ? "HEVC source" : "H.264 source";
    testing::RecordingSpec recording;
    recording.capture.width = 2880;
    recording.capture.height = 1800;
    recording.capture.frameRate = 60;
    recording.capture.duration = options.seconds;
    recording.capture.codec = codec;
    recording.clicks = 6;
    const auto folder = dir / (hevc ? "hevc" : "h264");
    std::printf("writing the %s recording (2880x1800, 60 fps, %.0f s)\n", outcome.source,
                options.seconds);
    std::fflush(stdout);
    if (auto made = testing::makeRecordingFolder(folder, recording); !made) {
        std::fprintf(stderr, "could not make the recording: %s\n", made.error().message.c_str());
        std::exit(1);
    }
    const auto movie = folder / "capture.mov";
    const auto built = bench::buildWhole(movie, options.seconds);
    const EventsFile events = testing::eventsFor(recording);
    ComposeSettings look = ComposeSettings::newProject();
    look.zoomSegments = CameraTimeline::initialZoomSegments(events, look.zoom);
    auto composer = FrameComposer::make(events, look, folder);
    if (!composer) {
        std::fprintf(stderr, "no composer for the recording\n");
        std::exit(1);
    }
    const ExportOptions exportOptions{60, false};
    const ExportEncoding encoding =
        ExportEncoding::choose(composer->canvasW(), composer->canvasH(), exportOptions);
    const std::string anchor =
        "-v error -i " + movie.string() + " -vf scale=" + std::to_string(encoding.width) + ":" +
        std::to_string(encoding.height) + " -c:v libx264 -preset veryfast -bf 0 -g 120 -b:v " +
        std::to_string(encoding.bitRate) + " -c:a aac -b:a 192k -ar 48000 -ac 2 " +
        (dir / "anchor.mp4").string();
    std::printf("exporting to %dx%d at 60 fps, %.1f Mb/s, %zu zooms\n", encoding.width,
                encoding.height, encoding.bitRate / 1e6, look.zoomSegments.size());
    std::fflush(stdout);
    std::vector<Sample> ours, theirs;
    std::vector<ExportRenderer::StageSeconds> stages;
    for (int round = 0; round < options.rounds; ++round) {
        ExportRenderer exporter;
        ours.push_back(measure(RUSAGE_SELF, [&] {
            auto done = exporter.exportMovie(built.composition, built.clipMap, drawerFor(*composer),
                                             exportOptions, built.cameraTrackID, built.audioMix,
                                             built.screenTransform, dir / "ours.mp4", {});
            if (!done)
                std::fprintf(stderr, "%s\n", done.error().message.c_str());
            return done.ok();
        }));
        stages.push_back(exporter.stageSeconds());
        theirs.push_back(
            measure(RUSAGE_CHILDREN, [&] { return bench::runFfmpeg(anchor).has_value(); }));
    }
    outcome.ours = medians(ours);
    outcome.theirs = medians(theirs);
    // The stage split of the round whose wall time was the median.
    std::vector<size_t> order(ours.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return ours[a].wall < ours[b].wall; });
    outcome.stages = stages[order[order.size() / 2]];
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const Options options = parse(argc, argv);
    const int cores = pin(options.cores);
    testing::TempDir dir;
    std::vector<Outcome> outcomes;
    for (media::VideoCodec codec : {media::VideoCodec::h264, media::VideoCodec::hevc})
        outcomes.push_back(runFor(codec, options, dir));
    std::printf("\n%d cores, %.0f s at 60 fps, medians of %d\n", cores, options.seconds,
                options.rounds);
    for (const Outcome& o : outcomes) {
        const ExportRenderer::StageSeconds& s = o.stages;
        std::printf("%-13s ours %6.2f s wall %7.2f CPU-s   ffmpeg %6.2f s wall %7.2f CPU-s\n",
                    o.source, o.ours.wall, o.ours.cpu, o.theirs.wall, o.theirs.cpu);
        std::printf(
            "%-13s our stages (busy seconds of each stage's thread): reading %.2f, composing "
            "%.2f, encoding %.2f\n",
            "", s.reading, s.composing, s.encoding);
    }
    for (const Outcome& o : outcomes)
        std::printf("ratio ours/ffmpeg, %s, %d cores: CPU %.2f, wall %.2f\n", o.source, cores,
                    o.ours.cpu / o.theirs.cpu, o.ours.wall / o.theirs.wall);
    return 0;
}
