#pragma once

#include <atomic>
#include <thread>

#include "platform/camera/camera_source.h"

namespace vm {

// A camera that draws a moving pattern at a fixed size and rate, for machines without
// a webcam and for tests.
class SyntheticCameraSource final : public CameraSource {
  public:
    SyntheticCameraSource(PixelSize size, int framesPerSecond);
    ~SyntheticCameraSource() override;
    Result<void> start(SerialQueue& queue, FrameHandler handler) override;
    void stop() override;

  private:
    void run(SerialQueue& queue, FrameHandler handler);

    PixelSize size_;
    int framesPerSecond_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
}  // namespace vm
