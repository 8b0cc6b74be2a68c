#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "fixtures/temp_dir.h"
#include "platform/camera/camera_source.h"
#include "platform/camera/v4l2_devices.h"

namespace vm {
namespace {

TEST(V4l2CameraSource, DeliversBgraPicturesOrSaysWhyNot) {
    SerialQueue queue("com.vellomark.camera");
    std::atomic<int> pictures{0};
    std::atomic<bool> wellFormed{true};
    auto camera = makeV4l2CameraSource();
    auto started = camera->start(queue, [&](std::shared_ptr<const ScreenFrame> frame) {
        ++pictures;
        if (frame->bgra.size() != size_t(frame->width) * frame->height * 4)
            wellFormed = false;
    });
    if (!defaultWebcamNode()) {
        ASSERT_FALSE(started) << "no webcam on this machine";
        EXPECT_EQ(started.error().code, kCameraErrorCode);
        return;
    }
    ASSERT_TRUE(started) << started.error().message;
    for (int i = 0; i < 500 && pictures.load() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    camera->stop();
    queue.sync([] {});
    EXPECT_GE(pictures.load(), 3);
    EXPECT_TRUE(wellFormed.load());
}

TEST(V4l2CameraSource, AFolderWithoutWebcamsFailsTheStartAndDeliversNothing) {
    testing::TempDir devices;
    // A file named like the first node is not a webcam.
    std::ofstream(devices / "video0") << "not a device";
    SerialQueue queue("com.vellomark.camera");
    std::atomic<int> pictures{0};
    auto camera = makeV4l2CameraSourceIn(devices.path());
    auto started = camera->start(queue, [&](std::shared_ptr<const ScreenFrame>) { ++pictures; });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, kCameraErrorCode);
    EXPECT_EQ(started.error().message, "No webcam was found.");
    camera->stop();
    camera->stop();
    queue.sync([] {});
    EXPECT_EQ(pictures.load(), 0);
}

}  // namespace
}  // namespace vm
