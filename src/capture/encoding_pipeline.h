#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "capture/capture_writer.h"
#include "platform/audio/audio_source.h"
#include "platform/x11/screen_grabber.h"

namespace vm {

// Hands captured samples to a movie writer on a thread of its own, behind bounded
// queues: offering never waits, and what does not fit is dropped and counted. The queue of
// pictures holds up to kQueueBytes of them (at least kMinQueuedFrames), so the encoder may
// fall behind for a moment (the machine busy elsewhere) without a frame being lost; but a
// picture that has waited longer than kMaxBacklogSeconds when its turn comes is dropped
// instead of written (unless no newer one waits behind it), so what a crash loses (what waits here,
// and the movie's open fragment) stays bounded in time whatever the encoder's pace. Sound is cheap
// to encode and a gap in it is heard: it is written as it comes, never behind waiting pictures (the
// movie's muxer puts both in time order). The first writer failure stops all later writes
// and is kept for the stop.
//
// A still screen sends no pictures, yet the encoder holds the last few it was given and
// the movie's fragments (and the sound beside them) reach the file only as far as its
// picture track has come: without pictures a crash would lose everything since the last
// change, the whole recording when the screen never changed. So while no picture comes,
// the last one written is written again every kStillRepeatSeconds of its time, each once
// that time is kStillRepeatSeconds past (a picture taken before it and still on its way
// comes in by then, however busy the machine, almost always). A picture that still comes
// in later is written just after the repeat, never dropped.
//
// Nothing of the movie is on disk before its first fragment closes, and it closes only once
// the picture and every sound track reach its end. Two things would hold it up for a second
// and more, long enough for a crash in the first seconds to lose the whole recording:
// - the encoder hands its first picture out only after a few more went in, and a still
//   screen gives one every kStillRepeatSeconds; so while the first fragment is open, the
//   still picture is written again every kFirstRepeatSeconds, as fast as a moving screen
//   gives them (the same picture: the movie shows the same);
// - the sound server may deliver its sound late (a second and more when its source works in
//   large blocks). That sound was heard all the same and is the track's start: the first
//   fragment waits for it. Only a track that has had no sound at all kFirstSoundWaitSeconds
//   after the first picture was written, none written and none waiting here, is given
//   silence up to the fragment's end, so the fragment closes without it
//   (Counters::silenceAtStart); what comes later for times before that silence's end is
//   lost.
class EncodingPipeline {
  public:
    static constexpr size_t kQueueBytes = size_t(192) << 20;
    static constexpr size_t kMinQueuedFrames = 8;
    static constexpr size_t kMaxQueuedFrames = 120;
    static constexpr size_t kMaxQueuedChunks = 400;
    static constexpr double kMaxBacklogSeconds = 2.0;
    static constexpr double kStillRepeatSeconds = 0.1;
    // The grabber's fastest rate.
    static constexpr double kFirstRepeatSeconds = 1.0 / 60;
    // How long the first fragment waits for a sound track's first sound: the longest a
    // source's sound is waited for at the stop.
    static constexpr double kFirstSoundWaitSeconds = 5.0;

    using WriterOpener = std::function<Result<std::unique_ptr<CaptureMovieWriter>>()>;

    // Opens the writer on the pipeline's own thread, "vellomark-enc", and returns the
    // pipeline, or the writer's error. The threads an encoder starts as it opens (libx264's
    // workers) take the name of the thread that opened it, so they go by ours, whoever
    // starts the recording.
    static Result<std::unique_ptr<EncodingPipeline>> open(const WriterOpener& open);
    // A pipeline over a writer opened already.
    explicit EncodingPipeline(std::unique_ptr<CaptureMovieWriter> writer);
    ~EncodingPipeline();

    // Any thread; never blocks on the writer. False when the sample was dropped. A picture's
    // `pts` is its place in the movie, its ptsNs when it was taken.
    bool offerVideo(std::shared_ptr<const ScreenFrame> frame, double pts);
    bool offerAudio(int track, std::shared_ptr<const AudioChunk> chunk, double pts);

    // True once a write failed.
    bool failed() const { return failed_.load(); }

    // The recording ends here: the last picture is not written again on the repeats' beat
    // from now on, so the movie ends with the stop rather than with the writes that follow it.
    void endStill();

    // Writes what is queued, finishes the file and joins the thread. Returns the first
    // error of any write or of finishing. Called once. With `endPts` (the stop's movie time),
    // the last picture is held to it: written again, after what was queued, so that it ends
    // there, however few repeats a busy machine let the encoder write before.
    Result<void> finish(std::optional<double> endPts = std::nullopt);

    struct Counters {
        uint64_t framesWritten = 0;  // repeats of a still picture included
        // Pictures not written: dropped from the queue, and each kStillRepeatSeconds past the
        // first before a repeat of the still picture since the picture before it (a repeat
        // that was due and never written: the encoder waited for a processor).
        uint64_t framesDropped = 0;
        uint64_t chunksDropped = 0;
        // A sound track got silence at the start because its sound did not come in time.
        bool silenceAtStart = false;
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
        double pts = 0;       // the movie time it was written at last
        int64_t takenNs = 0;  // when the last new picture was taken
        double takenPts = 0;  // and its movie time
    };
    EncodingPipeline(const WriterOpener& open, std::promise<Result<void>>& opened);
    bool offer(Item item, bool video);
    void run();
    // With the lock held: whether the still picture is written again, how often, and when
    // next (monotonic ns).
    bool repeats() const;
    double repeatPeriod() const;
    int64_t repeatDueNs() const;
    void repeatStill(std::unique_lock<std::mutex>& lock);
    // Gives the sound tracks that have had no sound their silence to the first fragment's
    // end; called once, when the first fragment has waited kFirstSoundWaitSeconds.
    void fillSilence(std::unique_lock<std::mutex>& lock);
    // With the lock held: when the first fragment stops waiting for sound (monotonic ns).
    std::optional<int64_t> fillDueNs() const;
    // With the lock held: notes a picture at `pts` written or dropped, and before a repeat
    // of the still one, counts the repeats missing since the one before.
    void account(double pts, bool repeat);
    // Once everything queued is written: the last picture again, ending at endPts_.
    void holdToEnd(std::unique_lock<std::mutex>& lock);
    // Writes with the lock let go; false (and the error kept) when the writer failed.
    bool write(std::unique_lock<std::mutex>& lock, const Item& item);
    // How far a picture that comes in late follows the repeat before it.
    static constexpr double kAfterRepeatSeconds = 0.001;

    std::unique_ptr<CaptureMovieWriter> writer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> pictures_;
    std::deque<Item> sounds_;
    bool closing_ = false;
    std::optional<Error> error_;
    Counters counters_;
    std::optional<Still> still_;
    bool silenceFilled_ = false;
    std::optional<int64_t> firstWrittenNs_;  // when the first picture was written
    // The latest movie time of a picture written or dropped.
    std::optional<double> accountedPts_;
    std::optional<double> endPts_;  // the stop's movie time, once finishing
    bool stillEnded_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace vm
