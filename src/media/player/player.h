#pragma once

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/call_queue.h"
#include "media/player/frame_pipeline.h"
#include "media/player/playback_clock.h"
#include "media/player/video_compositing.h"

class QTimer;

namespace vm::media {

class AudioOutput;

// Plays one item at a time: its picture composed frame by frame by the item's compositor
// and its mixed sound through the default sound device, the sound's clock leading. Frames
// arrive as images through frameShown; the time is reported to periodic observers, and
// boundary and end observers are called as playback crosses their times.
//
// Main thread only (the thread that made it, which must run a Qt event loop). Every
// callback and signal is delivered there. Times are output seconds; host times are
// seconds of the monotonic host clock (PlaybackClock::hostNow()).
class Player : public QObject {
    Q_OBJECT

  public:
    using Token = uint64_t;
    using SeekCompletion = std::function<void(bool finished)>;

    explicit Player(QObject* parent = nullptr);
    ~Player() override;

    // Makes `item` current (none stops the picture and sound); the new item starts at 0
    // and shows its first frame. The rate is kept: a playing player plays the new item.
    // A pending seek completes with finished false.
    void replaceCurrentItem(std::shared_ptr<const PlayerItem> item);
    const std::shared_ptr<const PlayerItem>& currentItem() const { return item_; }

    void play() { setRate(1); }
    void pause() { setRate(0); }
    // Plays at `rate` (> 0) from the current time; 0 or less pauses. While paused on an exact
    // frame (a seek or a step landed, or play paused), the frames after it are composed ahead,
    // so play starts from them at once. When they are not ready yet, the clock (and the
    // sound) stand until the first new frame is composed and run from then, so no frame is
    // late at the start however long reading and composing it took. A seek or a new item
    // while playing starts the same way.
    void setRate(double rate);
    // As setRate(rate), the current time leaving at host instant `hostTime` (nothing moves
    // before it), whether or not the first frame is composed by then. With a rate of 0 or
    // less it pauses.
    void setRate(double rate, double hostTime);
    double rate() const { return rate_; }
    bool isPlaying() const { return rate_ > 0; }
    double currentTime() const { return clock_.time(); }
    double duration() const { return item_ ? item_->duration() : 0; }

    void setMuted(bool muted);
    bool isMuted() const { return muted_; }
    void setVolume(float volume);  // 0 ... 1
    float volume() const { return volume_; }
    // Seconds the sound heard lies behind the picture's clock (negative: ahead), as of the
    // sound device's latest report; nothing while no sound of the current play is heard (no
    // device, one that has not answered yet, or paused). Muted sound counts as heard.
    std::optional<double> soundLag() const;

    // Moves to `time` (clamped to the item) and shows the frame there. The player may land
    // anywhere within [time − toleranceBefore, time + toleranceAfter]: on the frame already
    // shown, or else on the nearest start of a frame, when either lies there; with zero
    // tolerances it lands on `time` exactly. `completion` runs once the frame is shown (or
    // there is none to show) with finished true, or with false when a newer seek or item
    // replaces this one. Playing stays playing from the new time.
    void seek(double time, double toleranceBefore, double toleranceAfter,
              SeekCompletion completion = {});
    // As seek(time, tolerance, tolerance, completion) for a pointer dragging through the
    // movie: paused, when the frame is not at hand, the source's key frame nearest to it is
    // shown first and the seek completes then (so the next position can follow at once);
    // the exact frame follows unless another seek, a play or an item comes first.
    void scrub(double time, double tolerance, SeekCompletion completion = {});
    // Whether step() can move: the item has a picture.
    bool canStepForward() const { return hasPicture(); }
    bool canStepBackward() const { return hasPicture(); }
    // Pauses and moves `count` frames of the item's frame grid (negative: back), staying
    // within the item.
    void step(int count);

    // Calls `block` with the current time every `interval` seconds while playing, and
    // whenever the time jumps (a seek lands, the item or the rate changes).
    Token addPeriodicTimeObserver(double interval, std::function<void(double time)> block);
    // Calls `block` when playback crosses one of `times`.
    Token addBoundaryTimeObserver(std::vector<double> times, std::function<void()> block);
    // Calls `block` when playback reaches the item's end (the player then pauses there).
    Token addEndObserver(std::function<void()> block);
    void removeObserver(Token token);

    // The newest frame shown and its output time (a null image before the first).
    const QImage& currentFrame() const { return frame_; }
    // The size in device pixels at which `view` shows the frames; an empty size withdraws
    // it. While any view has said its size, frames larger than the largest of them are
    // scaled down (aspect kept) on the render thread before they are handed out, so views
    // draw them without scaling. With none, frames come at the composition's render size.
    void setDisplaySize(const QObject* view, QSize size);
    double currentFrameTime() const { return frameTime_; }
    FramePipeline::Counts frameCounts() const { return pipeline_->counts(); }

  signals:
    void frameShown(const QImage& frame, double time);
    void rateChanged(double rate);

  private:
    enum class ObserverKind { periodic, boundary, end };
    struct Observer {
        ObserverKind kind;
        std::vector<double> times;
        std::function<void(double)> periodic;
        std::function<void()> block;
        QTimer* timer = nullptr;
    };

    bool hasPicture() const { return item_ && item_->videoComposition; }
    double frameSeconds() const;
    void changeRate(double rate, std::optional<double> hostTime);
    // Plays from `time`: at `hostTime`, or, without one, once the first frame is composed.
    void startPlayback(double time, std::optional<double> hostTime = std::nullopt);
    void onFirstFrameReady(uint64_t job);
    void stopPlayback();
    // Shows the frame at `time` paused; a scrub may show a nearby key frame first.
    void showStill(double time, bool scrub = false);
    // Paused on an exact frame: has the frames after it composed ahead for the next play.
    void preroll();
    void moveTo(double time, double toleranceBefore, double toleranceAfter,
                SeekCompletion completion, bool scrub);
    void finishSeek(bool finished);
    void onPresent(const QImage& frame, double time, uint64_t job, bool exact);
    void onSettled(uint64_t job);
    // Runs the oldest call the pipeline's threads handed over; one wake-up each.
    Q_INVOKABLE void runHandedOver() { handedOver_.runOldest(); }
    // Hands `call` from a pipeline thread to the main thread.
    void handOver(std::function<void()> call);
    void updateGain();
    void reportTime();
    void updateTimers();
    void checkEdges();

    PlaybackClock clock_;
    CallQueue handedOver_;  // the pipeline's calls on their way to the main thread
    std::unique_ptr<FramePipeline> pipeline_;
    std::unique_ptr<AudioOutput> audio_;
    std::shared_ptr<const PlayerItem> item_;
    double rate_ = 0;
    bool muted_ = false;
    float volume_ = 1;
    uint64_t job_ = 0;
    uint64_t seekJob_ = 0;
    uint64_t stillJob_ = 0;    // the latest job that showed an exact frame paused
    uint64_t prerollJob_ = 0;  // the latest job that composed ahead while paused
    // The play job whose first frame the clock waits for, and where it plays from.
    uint64_t awaitedJob_ = 0;
    double awaitedTime_ = 0;
    std::optional<double> awaitedOnScreen_;
    SeekCompletion seekCompletion_;
    QImage frame_;
    double frameTime_ = -1;
    bool frameExact_ = false;  // frame_ is the frame of frameTime_, not a scrub's stand-in
    std::map<Token, Observer> observers_;
    std::map<const QObject*, QSize> displaySizes_;
    QSize frameSizeLimit_;  // the largest of displaySizes_
    Token nextToken_ = 1;
    QTimer* edgeTimer_ = nullptr;
    double lastEdgeCheck_ = 0;
    uint64_t moves_ = 0;  // counts seeks, rate changes and item changes
};

}  // namespace vm::media
