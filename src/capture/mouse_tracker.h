#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/geometry.h"
#include "capture/tracker_log.h"
#include "platform/x11/input_event.h"

namespace vm {

class InputMonitor;
class X11Desktop;

// Records, while a recording runs, what the editor needs to draw the pointer: its
// position 120 times a second, left and right clicks inside the recorded region,
// keystrokes (when asked) and each distinct cursor image with when it showed. Positions
// are pixels of the recorded video; times are monotonic seconds. A window recording's
// region follows the window (checked 30 times a second).
//
// Threads: the pointer and the cursor are sampled on two threads of the tracker's own,
// clicks and keys arrive on the input monitor's thread; start, stop and the collectors are called
// from one controlling thread (the engine's).
class MouseTracker {
  public:
    MouseTracker();
    ~MouseTracker();
    MouseTracker(const MouseTracker&) = delete;
    MouseTracker& operator=(const MouseTracker&) = delete;

    // Empties the log and starts sampling. contentRect is the recorded region in global
    // points, videoSize the video's pixel size. Clicks on the program's own windows are
    // not recorded.
    // When the X server or its input extension cannot be reached, that part is not
    // recorded and the rest goes on.
    void start(const Rect& contentRect, Size videoSize, std::optional<uint32_t> followWindow,
               bool captureKeys);
    // Stops sampling and watching; the log stays until the next start. Idempotent.
    void stop();
    // Stops as stop() does, for a recording that ended at `endTime` (monotonic seconds)
    // even though the tracker went on a moment longer: what was recorded after it leaves
    // the log, cursor images first seen after it too.
    void stopAt(double endTime);

    // The log relative to the first video frame (zeroTime, monotonic seconds).
    std::vector<TrackedPoint> collectSamples(double zeroTime, double duration) const;
    std::vector<TrackedPoint> collectClicks(double zeroTime, double duration) const;
    std::optional<std::vector<TrackedKey>> collectKeystrokes(double zeroTime,
                                                             double duration) const;
    struct Cursors {
        std::vector<CursorImage> shapes;
        std::vector<TrackedCursorChange> track;
    };
    std::optional<Cursors> collectCursors(double zeroTime, double duration) const;

    // What was recorded since the previous call (or the start), as it was recorded:
    // monotonic seconds, video pixels, the new cursor images in index order (the first
    // one's index is firstShape). For the recording's journal; any thread.
    struct Increment {
        std::vector<TrackedPoint> samples;
        std::vector<TrackedPoint> clicks;
        std::vector<TrackedKey> keys;
        size_t firstShape = 0;
        std::vector<CursorImage> shapes;
        std::vector<TrackedCursorChange> cursorTrack;
    };
    Increment takeIncrement();

  private:
    static constexpr size_t kMaxPointerQuestions = 16;

    void run();
    void runShapes();
    void record(Point pointer, double time);
    void sampleCursor(X11Desktop& desktop, double now);
    void followTheWindow(X11Desktop& desktop);
    void click(const ButtonPress& press);
    void keyPress(const KeyPress& press);

    mutable std::mutex mutex_;  // guards everything below
    Rect contentRect_;
    Size pixelSize_;
    std::optional<uint32_t> followWindow_;
    std::vector<TrackedPoint> rawSamples_;
    std::vector<TrackedPoint> rawClicks_;
    std::vector<TrackedKey> rawKeys_;
    std::vector<CursorImage> cursorShapes_;
    std::map<uint64_t, int> cursorSigs_;
    std::vector<TrackedCursorChange> cursorTrack_;
    int lastCursorIndex_ = -1;
    // How much of each list takeIncrement has handed out.
    struct Taken {
        size_t samples = 0, clicks = 0, keys = 0, shapes = 0, cursorTrack = 0;
    } taken_;

    std::atomic<bool> running_{false};
    std::thread sampler_;
    std::thread shapes_;
    std::unique_ptr<InputMonitor> monitor_;
};

}  // namespace vm
