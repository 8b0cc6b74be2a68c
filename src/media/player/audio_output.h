#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "base/call_queue.h"
#include "media/player/playback_clock.h"
#include "media/player/video_compositing.h"

namespace vm::media {

class AudioStream;

// The sound thread's end: the parent of every output's sink, source and timer, and the
// runner of the calls handed to that thread.
class AudioThreadContext : public QObject {
    Q_OBJECT

  public:
    CallQueue calls;
    // Runs the oldest call handed over; one wake-up each.
    Q_INVOKABLE void runCall() { calls.runOldest(); }
};

// Plays a player item's mixed sound (48 kHz stereo float) through the default sound device
// and keeps the playback clock on what the device has actually played, so the sound is the
// master the picture follows once it is heard. At rates other than 1 the sound is resampled
// (its pitch follows the rate).
//
// Everything that talks to the sound server (finding the device, opening and starting the
// stream) runs on one sound thread the process keeps for all outputs, and may stall there as
// long as the server does: a server that is slow or stopped answers a connection only after
// tens of seconds. Nothing here waits for it: the clock runs on the host clock meanwhile, a
// start handed over while an older one is still stuck replaces it, and the sound joins the
// picture where it stands once the device answers. Without a usable device nothing is heard
// and the clock keeps running on the host clock.
class AudioOutput {
  public:
    explicit AudioOutput(PlaybackClock& clock);
    // Returns at once: the stream is closed on the sound thread when it gets there, and the
    // clock is not touched after this returns.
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
    void setGain(float gain);
    // Seconds the sound the device reports as heard lies behind the clock (negative: ahead),
    // as of its latest report in the current run; nothing before the run's sound is heard
    // (no device, a device that has not answered yet, or a jump to the picture not yet
    // heard). Any thread.
    std::optional<double> soundLag() const;

  private:
    // Has the sound thread run `call` with the parent for what it makes there.
    static void handOver(std::function<void(QObject* context)> call);

    std::shared_ptr<AudioStream> stream_;
};

}  // namespace vm::media
