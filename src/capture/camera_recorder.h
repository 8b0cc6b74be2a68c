#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "capture/capture_writer.h"
#include "platform/camera/camera_source.h"
#include "platform/serial_queue.h"

namespace vm {

// Records a webcam into its own movie ("camera.mov"): H.264 at the size of the first
// picture, fragments of 5 seconds, no sound. The movie starts at the first picture; its
// time on the monotonic clock is what stop() returns, so the engine can line the webcam
// up with the screen.
//
// Threads: start and stop from the engine's controlling thread; pictures are written on
// the recorder's own queue "com.vellomark.camera".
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

  private:
    void handle(const ScreenFrame& frame);

    std::unique_ptr<CameraSource> source_;
    CaptureWriterFactory makeWriter_;
    std::filesystem::path file_;
    // Written only on queue_.
    std::unique_ptr<CaptureMovieWriter> writer_;
    std::optional<int64_t> firstPtsNs_;
    bool failed_ = false;
    SerialQueue queue_{"com.vellomark.camera"};
};

}  // namespace vm
