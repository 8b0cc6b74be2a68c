#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/serial_queue.h"
#include "capture/capture_writer.h"
#include "platform/camera/camera_source.h"

namespace vm {

// Records a webcam into its own movie ("camera.mov"): H.264 at the size of the first
// picture, in the short fragments of every capture movie (kCaptureFragmentSeconds), no sound. The
// movie starts at the first picture; its time on the monotonic clock is what stop() returns, so the
// engine can line the webcam up with the screen.
//
// Threads: start and stop from the engine's controlling thread. The source hands pictures
// to "com.vellomark.camera.intake", which only passes them on to the writer's queue
// "com.vellomark.camera" while fewer than kMaxWaiting wait there: when the encoder falls
// behind, late pictures are dropped (and counted) instead of piling up in memory, and
// stop() waits for a few pictures at most.
class CameraRecorder {
  public:
    CameraRecorder(std::unique_ptr<CameraSource> source, CaptureWriterFactory makeWriter);
    ~CameraRecorder();

    // Deletes any file at `file` and starts the camera. False when the camera cannot be
    // started; no file is made then.
    bool start(const std::filesystem::path& file);
    // Stops the camera, writes what is queued and completes the movie. Returns the first
    // picture's time in monotonic seconds; nothing when no picture was written (and then
    // no file exists).
    std::optional<double> stop();

    // Pictures waiting for the writer, at most (one more may be being written).
    static constexpr int kMaxWaiting = 3;
    // Pictures dropped so far because the writer was behind. Any thread.
    int64_t droppedFrames() const { return dropped_; }

  private:
    void handle(const ScreenFrame& frame);

    std::unique_ptr<CameraSource> source_;
    CaptureWriterFactory makeWriter_;
    std::filesystem::path file_;
    // Written only on queue_.
    std::unique_ptr<CaptureMovieWriter> writer_;
    std::optional<int64_t> firstPtsNs_;
    bool failed_ = false;
    std::atomic<int> waiting_{0};  // pictures queued on queue_, not yet handled
    std::atomic<int64_t> dropped_{0};
    SerialQueue queue_{"com.vellomark.camera"};
    SerialQueue intake_{"com.vellomark.camera.intake"};
};

}  // namespace vm
