#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/error.h"
#include "platform/serial_queue.h"
#include "platform/x11/screen_grabber.h"

namespace vm {

// A webcam: BGRA pictures stamped on the monotonic clock.
class CameraSource {
  public:
    using FrameHandler = std::function<void(std::shared_ptr<const ScreenFrame>)>;

    virtual ~CameraSource() = default;
    // Starts delivering pictures to `handler` on `queue`. Fails when there is no camera
    // or it cannot be opened.
    virtual Result<void> start(SerialQueue& queue, FrameHandler handler) = 0;
    // Stops; pictures already queued still reach the handler. Idempotent.
    virtual void stop() = 0;
};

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
