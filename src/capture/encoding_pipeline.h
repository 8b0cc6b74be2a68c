#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "capture/capture_writer.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {

// Hands captured samples to a movie writer on a thread of its own, behind a bounded
// queue: offering never waits, and what does not fit is dropped and counted. The queue of
// pictures holds up to kQueueBytes of them (at least kMinQueuedFrames), so the encoder may
// fall behind for a moment (the machine busy elsewhere) without a frame being lost; but a
// picture that has waited longer than kMaxBacklogSeconds when its turn comes is dropped
// instead of written, so what a crash loses (what waits here, and the movie's open
// fragment) stays bounded in time whatever the encoder's pace. The first writer failure
// stops all later writes and is kept for the stop.
//
// A still screen sends no pictures, yet the encoder holds the last few it was given and
// the movie's fragments (and the sound beside them) reach the file only as far as its
// picture track has come: without pictures a crash would lose everything since the last
// change, the whole recording when the screen never changed. So while no picture comes,
// the last one written is written again every kStillRepeatSeconds of its time, each once
// that time is kStillRepeatSeconds past (a picture taken before it and still on its way
// comes in by then, however busy the machine, almost always). A picture that still comes
// in later is written just after the repeat, never dropped.
class EncodingPipeline {
  public:
    static constexpr size_t kQueueBytes = size_t(192) << 20;
    static constexpr size_t kMinQueuedFrames = 8;
    static constexpr size_t kMaxQueuedFrames = 120;
    static constexpr size_t kMaxQueuedChunks = 400;
    static constexpr double kMaxBacklogSeconds = 2.0;
    static constexpr double kStillRepeatSeconds = 0.1;

    explicit EncodingPipeline(std::unique_ptr<CaptureMovieWriter> writer);
    ~EncodingPipeline();

    // Any thread; never blocks on the writer. False when the sample was dropped. A picture's
    // `pts` is its place in the movie, its ptsNs when it was taken.
    bool offerVideo(std::shared_ptr<const ScreenFrame> frame, double pts);
    bool offerAudio(int track, std::shared_ptr<const AudioChunk> chunk, double pts);

    // True once a write failed.
    bool failed() const { return failed_.load(); }

    // The recording ends here: the last picture is not written again from now on, so the
    // movie ends with the stop rather than with the writes that follow it.
    void endStill();

    // Writes what is queued, finishes the file and joins the thread. Returns the first
    // error of any write or of finishing. Called once.
    Result<void> finish();

    struct Counters {
        uint64_t framesWritten = 0;  // repeats of a still picture included
        uint64_t framesDropped = 0;
        uint64_t chunksDropped = 0;
    };
    Counters counters() const;

  private:
    struct Item {
        std::shared_ptr<const ScreenFrame> frame;
        std::shared_ptr<const AudioChunk> chunk;
        int track = 0;
        double pts = 0;
        int64_t queuedAtNs = 0;
    };
    // The picture written last, to write again while the screen is still.
    struct Still {
        std::shared_ptr<const ScreenFrame> frame;
        double pts = 0;       // the movie time it was written at
        int64_t takenNs = 0;  // when the last new picture was taken
        double takenPts = 0;  // and its movie time
        int repeats = 0;      // written again since then
    };
    bool offer(Item item, bool video);
    void run();
    // With the lock held: whether the still picture is written again, and when next
    // (monotonic ns).
    bool repeats() const;
    int64_t repeatDueNs() const;
    void repeatStill(std::unique_lock<std::mutex>& lock);
    // Writes with the lock let go; false (and the error kept) when the writer failed.
    bool write(std::unique_lock<std::mutex>& lock, const Item& item);
    // How far a picture that comes in late follows the repeat before it.
    static constexpr double kAfterRepeatSeconds = 0.001;

    std::unique_ptr<CaptureMovieWriter> writer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    size_t queuedFrames_ = 0;
    size_t queuedChunks_ = 0;
    bool closing_ = false;
    std::optional<Error> error_;
    Counters counters_;
    std::optional<Still> still_;
    bool stillEnded_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace vm
