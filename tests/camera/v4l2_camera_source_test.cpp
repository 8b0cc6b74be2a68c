#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/camera/camera_source.h"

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
    if (!std::filesystem::exists("/dev/video0")) {
        ASSERT_FALSE(started) << "no webcam on this machine";
        EXPECT_EQ(started.error().code, kCameraErrorCode);
        EXPECT_NE(started.error().message.find("/dev/video0"), std::string::npos);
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

}  // namespace
}  // namespace vm
