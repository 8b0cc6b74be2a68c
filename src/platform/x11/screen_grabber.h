#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/geometry.h"
#include "base/serial_queue.h"

namespace vm {

// One captured picture: BGRA, 4 bytes a pixel, rows top to bottom, stride = width × 4.
struct ScreenFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    int64_t ptsNs = 0;  // monotonic clock, when the grab was asked for
};

// What to grab. A region target records a rectangle of the desktop; a window target
// follows one window wherever it goes and scales its picture to fit `size`, keeping
// the aspect with black bands.
struct GrabTarget {
    Rect region;          // global points; for region targets
    uint32_t window = 0;  // non-zero for a window target
    PixelSize size;       // the frames' pixel size
};

// Delivers frames of a target as the picture changes, at up to 60 a second, with the
// program's own windows (own_windows.h) and, when asked, the notification pop-ups left out
// of the picture.
class ScreenGrabber {
  public:
    using FrameHandler = std::function<void(std::shared_ptr<const ScreenFrame>)>;
    using StopHandler = std::function<void(const Error&)>;

    // Every change of the picture that a delivered frame does not show on its own is
    // counted, by its cause.
    struct Counters {
        uint64_t delivered = 0;  // handed to the queue
        uint64_t dropped = 0;    // grabbed but not delivered: the queue held too many
        // Changes of the picture overtaken by a later one before they could be grabbed
        // (the screen changed faster than 60 times a second, or grabbing fell behind).
        // A change is one burst of drawing: damage reported within a few milliseconds.
        uint64_t missed = 0;
    };

    virtual ~ScreenGrabber() = default;

    // Starts grabbing on a thread of its own. Each frame is handed to `handler` on
    // `queue`; at most kQueueDepth frames wait there, later ones are dropped rather than
    // waited for. The first frame comes at once; later ones as soon as the target's
    // picture changes (the server reports damage), stamped with the time of that change,
    // at most kMaxFramesPerSecond on average with short bursts allowed so a change that
    // comes early is not lost. Fails when the X server lacks MIT-SHM, DAMAGE or Composite,
    // or the target window does not exist. The queue must outlive stop(). When grabbing
    // ends by itself (the X server went away, the recorded window was closed: destroyed,
    // or unmapped without being iconified), `onStopped` is called once on `queue` with the
    // reason, after the frames already delivered.
    virtual Result<void> start(const GrabTarget& target, SerialQueue& queue, FrameHandler handler,
                               StopHandler onStopped = {}) = 0;
    // Stops grabbing; frames already queued still reach the handler. A change drawn before
    // the call and not grabbed yet is grabbed and delivered first (with whatever was drawn
    // since; its time tells), and so is the first frame when none came yet. Idempotent.
    virtual void stop() = 0;
    // Whether the desktop's notification pop-ups (windows of the notification type) are
    // kept out the same way. Off until set; any thread.
    virtual void setExcludesNotifications(bool exclude) = 0;
    virtual Counters counters() const = 0;

    static constexpr int kQueueDepth = 8;
    static constexpr int kMaxFramesPerSecond = 60;
};

// The grabber of the X11 desktop ($DISPLAY). Fails when no X server answers.
Result<std::unique_ptr<ScreenGrabber>> makeX11ScreenGrabber();

// Scales a BGRA picture to fit into `into` keeping its aspect, centred on black
// (bilinear). Any thread.
void scaleToFit(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, ScreenFrame& into);

}  // namespace vm
