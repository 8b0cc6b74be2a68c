#pragma once

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "media/composition_video_reader.h"
#include "media/player/playback_clock.h"
#include "media/player/video_compositing.h"

namespace vm::media {

// The player's picture path: a decode worker reads the source frames of the item's video
// tracks ahead of the clock (the decoder spreads each frame over the cores), several render
// threads, each with its own instance of the item's compositor, compose the frames in
// parallel and queue them in order, a few frames ahead of the clock, and a presenting thread
// hands each one on once the clock reaches it. Composing ahead lets a short stall (another
// process taking the cores, a slow frame) pass without a dropped frame. A frame the clock
// has passed by more than a frame is dropped, never queued, unless no frame has been shown
// for a tenth of a second: a machine too busy to keep up shows fewer frames, never none. Work is
// organised in jobs; starting a job ends the one before at once, and nothing of an ended job is
// handed on. A play job begun while the clock stands still composes its first frames ahead and
// keeps them for when the clock runs.
class FramePipeline {
  public:
    struct Callbacks {
        // A composed frame to show, with its output time and job; `exact` is false for a
        // scrub's stand-in (a key frame near the time). Presenting thread.
        std::function<void(const QImage& frame, double time, uint64_t job, bool exact)> present;
        // The job's first frame has been shown, dropped or failed, or the job had none.
        // Presenting thread.
        std::function<void(uint64_t job)> settled;
        // A play job's first frame is composed (or failed) and waits for the clock. Render
        // thread.
        std::function<void(uint64_t job)> firstReady;
    };
    struct Counts {
        int64_t shown = 0;
        int64_t dropped = 0;
        int64_t failed = 0;  // the compositor answered with an error
        // Where the time went, in seconds of wall time on the pipeline's own threads: reading
        // the source frames (the decoder's helper threads work inside it) and composing and
        // fitting them (conversions on the shared pool included).
        double decodeSeconds = 0;
        double composeSeconds = 0;
        double fitSeconds = 0;
        int64_t decoded = 0;   // frame times read
        int64_t composed = 0;  // frames composed
    };

    FramePipeline(const PlaybackClock& clock, Callbacks callbacks);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Composes the one frame at output time `time` and hands it on whatever the clock says.
    uint64_t showStill(std::shared_ptr<const PlayerItem> item, double time);
    // As showStill, for a scrub: when the frame is not at hand, a nearby key frame is
    // composed for `time` and handed on first, then the exact frame, unless a newer job
    // comes before it is decoded. The job settles with the first.
    uint64_t scrub(std::shared_ptr<const PlayerItem> item, double time);
    // Composes the frames of the item's frame grid from the one showing at `time` on, each
    // handed on when the clock reaches its time. `onScreen` is the time of the item's exact
    // frame the screen shows, if any: when it already stands for the first grid frame, play
    // begins with the next one instead of composing the same picture again against a clock
    // that is already running. Called while the clock stands still, it composes the first
    // frames ahead and keeps them until the clock runs; called again for the same item, time
    // and frame on screen before the job has handed anything on, it keeps that job and its
    // frames and returns it.
    uint64_t play(std::shared_ptr<const PlayerItem> item, double time,
                  std::optional<double> onScreen = std::nullopt);
    // Whether the current job plays and its first frame is composed, waiting for the clock.
    bool firstFrameReady() const;
    // Ends the current job.
    void stop();
    // Frames larger than `size` are scaled down to fit it (aspect kept) on the render
    // thread before they are handed on; an empty size hands them on as composed. Any thread.
    void setFrameSizeLimit(QSize size);

    Counts counts() const;

  private:
    enum class Mode { idle, still, scrub, play };
    struct Job {
        uint64_t id = 0;
        Mode mode = Mode::idle;
        std::shared_ptr<const PlayerItem> item;
        double time = 0;
        std::optional<double> onScreen;
    };
    struct Decoded {
        uint64_t job = 0;
        bool last = false;  // marks the end of the job's frames; carries no frame
        double time = 0;
        std::map<int32_t, VideoFrame> frames;
        bool exact = true;
        std::set<int32_t> reduced;  // tracks whose frame comes from their reduced source
    };
    // A composed frame waiting for its time; no frame when it was dropped or failed, or it
    // marks the end of the job.
    struct Composed {
        uint64_t job = 0;
        Mode mode = Mode::idle;
        double time = 0;
        bool exact = true;
        std::optional<QImage> frame;
        size_t bytes = 0;  // the frame's pixels, counted against the queue's cap
    };

    uint64_t begin(Mode mode, std::shared_ptr<const PlayerItem> item, double time,
                   std::optional<double> onScreen = std::nullopt);
    bool isCurrent(uint64_t job) const;
    void decodeLoop();
    void decodeJob(const Job& job);
    // The frames of the item's tracks at t, each from the track's reduced source where the
    // item allows it (and that source reads), else from the original.
    Decoded readFrames(uint64_t job, double time, const PlayerItem& item, Ticks t,
                       const VideoDecoder::Interrupted& interrupted = {});
    // The frames for a scrub to show at once; `exact` is false when one is a stand-in.
    Decoded readQuickFrames(uint64_t job, double time, const PlayerItem& item, Ticks t);
    // Adds one track's frame at t (a scrub's quick one with `quick`), read from the track's
    // reduced source when it may; once that source fails, the item reads the originals.
    void readTrack(const PlayerItem& item, int32_t trackID, Ticks t, bool quick,
                   const VideoDecoder::Interrupted& interrupted, Decoded& decoded);
    bool readsReduced(const PlayerItem& item, int32_t trackID, Ticks t) const;
    CompositionVideoReader* readerFor(const PlayerItem& item, int32_t trackID, bool reduced);
    bool push(Decoded decoded);
    // One render thread's compositor, made for one video composition.
    struct Renderer {
        std::unique_ptr<VideoCompositing> compositor;
        std::unique_ptr<RenderContext> context;
        uint64_t compositorFor = 0;
        std::thread thread;
    };
    void renderLoop(Renderer& renderer);
    // The frame composed and fitted; nothing when it was dropped or failed.
    std::optional<QImage> compose(Renderer& renderer, Decoded& decoded, Mode mode);
    // Whether a composed frame of `bytes` may join the frames waiting for their time.
    bool hasRoomFor(size_t bytes) const;
    void presentLoop();
    void handOn(const Composed& composed);
    QImage fitted(const QImage& frame) const;
    bool waitUntilDue(uint64_t job, double time);
    // Whether the clock has passed `time` by more than a frame.
    bool isLate(double time, const PlayerItem& item) const;
    // Whether a late frame of `job` may be dropped: another frame of the job was shown less
    // than kLongestFrozen ago. Otherwise it is shown late, so a machine too busy to compose
    // frames in time shows fewer of them, never none.
    bool mayDrop(uint64_t job) const;
    static constexpr double kLongestFrozen = 0.1;  // host seconds
    // How far the clock moves while one frame is composed (a running average), in output
    // seconds: frames closer to the clock than that cannot be shown in time.
    double composeSeconds() const;

    const PlaybackClock& clock_;
    Callbacks callbacks_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Job job_;
    std::deque<Decoded> queue_;
    std::deque<Composed> ready_;  // composed, in order, waiting for the presenting thread
    size_t readyBytes_ = 0;
    uint64_t taken_ = 0;  // frames of the job taken by render threads, in order
    uint64_t turn_ = 0;   // the frame of the job to be queued next
    uint64_t settledJob_ = 0;
    uint64_t nudges_ = 0;  // play() kept the job: a clock that stood still may run now
    QSize frameSizeLimit_;
    bool quit_ = false;

    // Decode thread only.
    std::shared_ptr<const PlayerItem> readersFor_;
    std::map<int32_t, CompositionVideoReader> readers_;
    std::map<int32_t, CompositionVideoReader> reducedReaders_;
    bool reducedFailed_ = false;  // the item's reduced sources are not read again

    std::atomic<int64_t> shown_{0};
    // The job whose frame the presenting thread handed on last, and the host time it did.
    std::atomic<uint64_t> lastShownJob_{0};
    std::atomic<double> lastShownAt_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> failed_{0};
    std::atomic<double> composeTime_{0};  // host seconds
    std::atomic<double> decodeTotal_{0};
    std::atomic<double> composeTotal_{0};
    std::atomic<double> fitTotal_{0};
    std::atomic<int64_t> decodedCount_{0};
    std::atomic<int64_t> composedCount_{0};

    size_t decodeAhead_ = 0;  // frames read ahead of the render threads
    std::thread decoder_;
    std::vector<std::unique_ptr<Renderer>> renderers_;
    std::thread presenter_;
};

}  // namespace vm::media
