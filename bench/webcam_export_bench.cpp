// What the webcam's background blur costs an export: a 1080p30 screen recording with a
// 1280 × 720 webcam, exported to MP4 (H.264) with a new project's look, once with the
// webcam drawn as recorded and once with the room behind the person blurred (a person
// mask every 1/15 s, the blur and blend every frame). Run it with QT_QPA_PLATFORM=offscreen
// where no display is open.
//
//   webcam_export_bench [--quick]     (--quick: a 2 s recording, for a smoke run)

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_drawer.h"
#include "timeline/clip_composition_builder.h"

int main(int argc, char** argv) {
    using namespace vm;
    QGuiApplication application(argc, argv);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    testing::TempDir dir;
    testing::RecordingSpec recording;
    recording.capture.width = 1920;
    recording.capture.height = 1080;
    recording.capture.duration = quick ? 2 : 10;
    recording.camera = testing::cameraSpec(recording.capture.duration);
    recording.camera->width = 1280;
    recording.camera->height = 720;
    recording.scale = 1;
    const auto folder = dir / "recording";
    if (auto made = testing::makeRecordingFolder(folder, recording); !made) {
        std::fprintf(stderr, "could not make the recording: %s\n", made.error().message.c_str());
        return 1;
    }
    ClipCompositionBuilder::Request request;
    request.asset = folder / "capture.mov";
    request.cameraAsset = folder / "camera.mov";
    request.keptRanges = {KeptRange{Uuid::random(), 0, recording.capture.duration, std::nullopt}};
    request.fullDuration = recording.capture.duration;
    auto built = ClipCompositionBuilder::build(request);
    if (!built || !built->cameraTrackID) {
        std::fprintf(stderr, "could not build the composition with its webcam track\n");
        return 1;
    }
    const EventsFile events = testing::eventsFor(recording);
    const double frames = recording.capture.duration * 30;
    // The two exports alternate three times, so a change in the machine's load falls on
    // both; the medians are compared.
    std::vector<double> times[2];
    for (int round = 0; round < 3; ++round)
        for (const CameraBackdrop backdrop : {CameraBackdrop::none, CameraBackdrop::blur}) {
            ComposeSettings look = ComposeSettings::newProject();
            look.cameraEnabled = true;
            look.cameraBackdrop = backdrop;
            auto composer = FrameComposer::make(events, look, folder);
            if (!composer) {
                std::fprintf(stderr, "no composer for the recording\n");
                return 1;
            }
            times[backdrop == CameraBackdrop::blur].push_back(bench::secondsOf([&] {
                ExportRenderer exporter;
                return exporter
                    .exportMovie(built->composition, built->clipMap, drawerFor(*composer),
                                 {30, false}, built->cameraTrackID, built->audioMix,
                                 built->screenTransform, dir / "webcam.mp4", {})
                    .ok();
            }));
        }
    double median[2];
    for (int i = 0; i < 2; ++i) {
        std::sort(times[i].begin(), times[i].end());
        median[i] = times[i][times[i].size() / 2];
    }
    std::printf("%-30s median %6.2f s (%6.1f frames/s)\n", "MP4 H.264, webcam as recorded",
                median[0], frames / median[0]);
    std::printf("%-30s median %6.2f s (%6.1f frames/s)   ratio to as recorded %.2f\n",
                "MP4 H.264, background blur", median[1], frames / median[1], median[1] / median[0]);
    return 0;
}
