// The editor model on a long recording: opening a one-hour recording (60 fps screen movie,
// 432,000 pointer samples, 200 clicks, no saved edit) until the player shows the first
// preview frame, and one undo or redo step (restore, rebuild request, "edit.json" saved)
// on an edit of 1,000 timed items. Prints medians.
//
//   editor_bench [--quick]     (--quick: a 2-minute recording, for a smoke run)
#include <QGuiApplication>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_model.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "platform/desktop/preferences.h"
#include "timeline/camera_timeline.h"

namespace {

using namespace vm;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool runEventsUntil(const std::function<bool()>& done, double limitSeconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 1,000 timed items spread over the recording: zooms, scenes, texts and blur regions.
ComposeSettings busyEdit(ComposeSettings s, double duration) {
    for (int i = 0; i < 250; ++i) {
        const double t = duration * i / 250;
        s.zoomSegments.push_back({Uuid::random(), t, t + 1, 2, std::nullopt, std::nullopt});
        s.layoutSegments.push_back({Uuid::random(), t, t + 1, CameraLayout::screenOnly});
        TextSegment text;
        text.id = Uuid::random();
        text.start = t;
        text.end = t + 1;
        text.text = "Caption " + std::to_string(i);
        s.textSegments.push_back(text);
        s.blurRegions.push_back(
            {Uuid::random(), t, t + 1, 10, 10, 100, 50, RedactStyle::blur, 0.5, std::nullopt});
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    testing::TempDir dir;
    testing::RecordingSpec spec;
    spec.capture.width = 640;
    spec.capture.height = 360;
    spec.capture.frameRate = 60;
    spec.capture.duration = quick ? 120 : 3600;
    spec.capture.fragmented = true;
    spec.capture.audio.clear();
    spec.scale = 1;
    spec.pointerSamplesPerSecond = 120;
    spec.clicks = 200;
    std::printf(
        "writing a %.0f s recording (%d×%d, %.0f fps, %.0f pointer samples/s, %d clicks)…\n",
        spec.capture.duration, spec.capture.width, spec.capture.height, spec.capture.frameRate,
        spec.pointerSamplesPerSecond, spec.clicks);
    std::fflush(stdout);
    const RecordingSession a{dir / "a"};
    const RecordingSession b{dir / "b"};
    if (auto made = testing::makeRecordingFolder(a.folderURL, spec); !made) {
        std::fprintf(stderr, "could not make the recording: %s\n", made.error().message.c_str());
        return 1;
    }
    std::filesystem::copy(a.folderURL, b.folderURL, std::filesystem::copy_options::recursive);

    std::optional<EventsFile> events;
    const auto readStart = Clock::now();
    for (int i = 0; i < 3; ++i)
        events = *EventsFile::load(a.folderURL / RecordingSession::kEventsFile);
    const double read = secondsSince(readStart) / 3;
    const auto zoomStart = Clock::now();
    for (int i = 0; i < 3; ++i)
        (void)CameraTimeline::initialZoomSegments(*events, ComposeSettings::newProject().zoom);
    std::printf("of an open: reading the event log %.3f s, the automatic zooms %.3f s\n", read,
                secondsSince(zoomStart) / 3);

    Preferences preferences(std::make_unique<QSettings>(
        QString::fromStdString((dir / "prefs.ini").string()), QSettings::IniFormat));
    EditorModel model(preferences);
    bool shown = false;
    QObject::connect(&model.preview().player(), &media::Player::frameShown, [&] { shown = true; });

    std::vector<double> opens;
    std::vector<double> blocking;
    for (int i = 0; i < 7; ++i) {
        shown = false;
        const auto start = Clock::now();
        model.load(i % 2 ? b : a);
        blocking.push_back(secondsSince(start));
        if (!runEventsUntil([&] { return shown; }, 120)) {
            std::fprintf(stderr, "no preview frame after 120 s\n");
            return 1;
        }
        opens.push_back(secondsSince(start));
        // Let the background analysis of this open end before the next one.
        runEventsUntil(
            [&] { return model.audio().audioState().kind != AudioTrackState::Kind::analyzing; },
            120);
    }
    std::printf(
        "open to the first preview frame: median %.3f s (main thread blocked %.3f s) "
        "over %zu opens\n",
        median(opens), median(blocking), opens.size());

    const ComposeSettings busy = busyEdit(model.edits().settings(), spec.capture.duration);
    model.edits().editSettings([&](ComposeSettings& settings) { settings = busy; });
    model.edits().addZoom(1);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        if (i % 2)
            model.edits().redo();
        else
            model.edits().undo();
        steps.push_back(secondsSince(start));
    }
    std::printf("one undo or redo step on %zu timed items: median %.3f ms, slowest %.3f ms\n",
                model.edits().settings().zoomSegments.size() +
                    model.edits().settings().layoutSegments.size() +
                    model.edits().settings().textSegments.size() +
                    model.edits().settings().blurRegions.size(),
                median(steps) * 1000, *std::max_element(steps.begin(), steps.end()) * 1000);
    return 0;
}
