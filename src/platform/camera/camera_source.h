#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"
#include "base/serial_queue.h"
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

// Error code of webcam failures (domain "Vellomark").
inline constexpr int kCameraErrorCode = 5400;

// The system's default webcam (defaultWebcamNode() in /dev, chosen when start is called)
// read through FFmpeg's device layer, its pictures turned into BGRA and stamped when they
// arrive. start fails with kCameraErrorCode when there is no webcam or it cannot be opened.
std::unique_ptr<CameraSource> makeV4l2CameraSource();
// The same, looking for the webcam among the nodes of `deviceFolder` instead of /dev.
std::unique_ptr<CameraSource> makeV4l2CameraSourceIn(std::filesystem::path deviceFolder);

}  // namespace vm
