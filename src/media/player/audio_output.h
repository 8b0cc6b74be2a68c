#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#include "base/call_queue.h"
#include "media/player/playback_clock.h"
#include "media/player/video_compositing.h"

class QAudioSink;
class QTimer;

namespace vm::media {

class MixSource;

// The audio thread's end of an output: the parent of its sink, source and timer, and the
// runner of the calls handed to that thread.
class AudioThreadContext : public QObject {
    Q_OBJECT

  public:
    CallQueue calls;
    // Runs the oldest call handed over; one wake-up each.
    Q_INVOKABLE void runCall() { calls.runOldest(); }
};

// Plays a player item's mixed sound (48 kHz stereo float) through the default sound device
// on a thread of its own, and keeps the playback clock on what the device has actually
// played, so the sound is the master the picture follows. At rates other than 1 the sound
// is resampled (its pitch follows the rate). Without a usable device nothing is heard and
// the clock keeps running on the host clock. A sound that falls behind the picture by more
// than a little (a device slow to start) jumps ahead to join it rather than hold it back.
class AudioOutput {
  public:
    explicit AudioOutput(PlaybackClock& clock);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Plays `item`'s sound from output time `time` at `rate` (> 0), its first sample heard
    // at the host instant `hostTime` (silence until then), keeping the clock's run number
    // `run` on the sound. Replaces what was playing. Any thread; returns at once.
    void start(std::shared_ptr<const PlayerItem> item, double time, double rate, double hostTime,
               uint64_t run);
    // Stops the sound (the clock is left alone). Any thread; returns at once.
    void stop();
    // The level every sample is multiplied by (0 mutes); takes effect with the next block.
    void setGain(float gain) { gain_.store(gain); }

  private:
    void startOnThread(std::shared_ptr<const PlayerItem> item, double time, double rate,
                       double hostTime, uint64_t run);
    void stopOnThread();
    void syncClock();
    // Has the audio thread run `call`.
    void handOver(std::function<void()> call);

    PlaybackClock& clock_;
    std::atomic<float> gain_{1};
    QThread thread_;
    AudioThreadContext* context_ = nullptr;  // lives on thread_; owns the sink, source and timer
    QAudioSink* sink_ = nullptr;             // kept across starts; deleted when the output goes
    QAudioDevice sinkDevice_;
    MixSource* source_ = nullptr;
    QTimer* syncTimer_ = nullptr;
    std::shared_ptr<const PlayerItem> item_;
    uint64_t run_ = 0;
};

}  // namespace vm::media
