#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine_harness.h"
#include "fixtures/temp_dir.h"
#include "models/events_file.h"
#include "platform/camera/v4l2_devices.h"
#include "platform/media/movie_info.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCameraSkipped = "camera skipped — CameraRecorder failed to start";

// With the webcam switched on but none to record, the recording goes on without it: the
// real V4L2 source fails to start, the engine says so once, and the folder is complete
// without "camera.mov".
TEST(CaptureWebcam, ARecordingWithoutAWebcamGoesOnWithoutIt) {
    VM_REQUIRE_DISPLAY();
    struct Case {
        const char* name;
        std::function<void(const fs::path& devices)> make;
    };
    const Case cases[] = {
        {"no video nodes", [](const fs::path&) {}},
        {"a file named like the first node",
         [](const fs::path& devices) { std::ofstream(devices / "video0") << "not a device"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir devices;
        c.make(devices.path());
        testing::EngineHarness harness([&] { return makeV4l2CameraSourceIn(devices.path()); });
        ASSERT_TRUE(harness.recordDisplay(true)) << harness.engine().lastError().value_or("");
        fs::path folder = harness.folder();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto session = harness.engine().stop();
        ASSERT_TRUE(session) << harness.engine().lastError().value_or("");
        EXPECT_TRUE(harness.logged(kCameraSkipped));
        EXPECT_FALSE(harness.engine().lastError());
        EXPECT_TRUE(media::probeMovie(folder / RecordingSession::kCaptureMovie));
        EXPECT_FALSE(fs::exists(folder / RecordingSession::kCameraMovie));
        auto events = EventsFile::load(folder / RecordingSession::kEventsFile);
        ASSERT_TRUE(events) << events.error().message;
        EXPECT_FALSE(events->meta.cameraDelay);
    }
}

// This machine's own devices: the webcam is recorded exactly when the engine did not
// report skipping it, and a machine without one records without it.
TEST(CaptureWebcam, TheSystemsWebcamIsRecordedOrSkippedCleanly) {
    VM_REQUIRE_DISPLAY();
    testing::EngineHarness harness(makeV4l2CameraSource);
    ASSERT_TRUE(harness.recordDisplay(true)) << harness.engine().lastError().value_or("");
    fs::path folder = harness.folder();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto session = harness.engine().stop();
    ASSERT_TRUE(session) << harness.engine().lastError().value_or("");
    bool skipped = harness.logged(kCameraSkipped);
    if (!defaultWebcamNode()) {
        EXPECT_TRUE(skipped) << "there is no webcam here";
    }
    EXPECT_EQ(fs::exists(folder / RecordingSession::kCameraMovie), !skipped);
    EXPECT_TRUE(EventsFile::load(folder / RecordingSession::kEventsFile));
}

}  // namespace
}  // namespace vm
