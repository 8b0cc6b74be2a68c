#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "capture/camera_recorder.h"
#include "capture/synthetic_camera_source.h"
#include "engine_harness.h"
#include "fixtures/temp_dir.h"
#include "media/movie_info.h"
#include "models/events_file.h"
#include "platform/camera/v4l2_devices.h"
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

// A webcam movie writer that takes 40 ms a picture, as an encoder that falls behind a
// 100 fps camera; it counts what it was given and when.
class SlowWriter final : public CaptureMovieWriter {
  public:
    SlowWriter(std::unique_ptr<CaptureMovieWriter> inner, std::atomic<int>& written)
        : inner_(std::move(inner)), written_(written) {}
    Result<void> writeVideo(const ScreenFrame& frame, double pts) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++written_;
        return inner_->writeVideo(frame, pts);
    }
    Result<void> writeAudio(int track, const AudioChunk& chunk, double pts) override {
        return inner_->writeAudio(track, chunk, pts);
    }
    bool firstFragmentOpen() const override { return inner_->firstFragmentOpen(); }
    Result<void> fillSilenceToFirstCut() override { return inner_->fillSilenceToFirstCut(); }
    Result<void> finish() override { return inner_->finish(); }

  private:
    std::unique_ptr<CaptureMovieWriter> inner_;
    std::atomic<int>& written_;
};

TEST(CaptureWebcam, AWebcamFasterThanItsEncoderDropsLatePicturesInsteadOfQueueingThem) {
    testing::TempDir dir;
    std::atomic<int> written{0};
    CameraRecorder recorder(
        std::make_unique<SyntheticCameraSource>(PixelSize{64, 48}, 100),
        [&](const CaptureMovieSettings& settings) -> Result<std::unique_ptr<CaptureMovieWriter>> {
            auto inner = makeMovieFileWriter(settings);
            if (!inner) {
                return inner.error();
            }
            return std::unique_ptr<CaptureMovieWriter>(
                std::make_unique<SlowWriter>(std::move(inner.value()), written));
        });
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.start(dir / "camera.mov"));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const double recorded =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(recorder.stop());
    // Whatever the machine's speed, the writer took no more than it could write while
    // recording, plus the few pictures waiting when the recording stopped: the rest was
    // dropped, not queued.
    EXPECT_LE(written, static_cast<int>(recorded / 0.040) + CameraRecorder::kMaxWaiting + 1);
    EXPECT_GT(recorder.droppedFrames(), 0);
    auto info = media::probeMovie(dir / "camera.mov");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->firstTrack(media::TrackKind::video));
}

}  // namespace
}  // namespace vm
