#pragma once

#include <cstdint>
#include <mutex>

namespace vm::media {

// The player's media clock: output seconds as a function of the host clock (monotonic
// seconds). It runs from an anchor at a rate and is re-anchored by the audio output as
// the sound device reports what it has played, so the picture follows the sound. Before
// a start's host instant it stands at the start time; it never passes the end.
// All members are safe from any thread.
class PlaybackClock {
  public:
    // Host-clock seconds now (CLOCK_MONOTONIC).
    static double hostNow();

    void setEnd(double end);
    // Stops the clock at `time`.
    void pause(double time);
    // Runs the clock from `time` at `rate` (> 0) beginning at the host instant `hostTime`.
    // With `awaitSync` the clock stands at `time` until the first sync() of the run (the
    // sound device has begun to play), so the picture never runs ahead of the sound and
    // is never pulled back; should no sync come within kSyncGrace of `hostTime`, it runs
    // on the host clock from then. Returns the run's number, which sync() must quote.
    uint64_t run(double time, double rate, double hostTime, bool awaitSync = false);
    static constexpr double kSyncGrace = 0.5;
    // Re-anchors run number `run`: at host instant `hostTime` the sound is at `time`. The
    // clock follows the sound but never goes back: when it is ahead, it waits for the sound.
    // Ignored once the clock has been paused or run again, so a late report of an old
    // run never moves the clock.
    void sync(double time, double hostTime, uint64_t run);

    double time() const { return timeAt(hostNow()); }
    double timeAt(double hostTime) const;
    double rate() const;  // 0 while paused
    // Seconds of host time until the clock reaches `time`; 0 when it already has, a large
    // value when it is paused before it.
    double hostSecondsUntil(double time) const;

  private:
    double locked(double hostTime) const;

    mutable std::mutex mutex_;
    double anchorTime_ = 0;
    double anchorHost_ = 0;
    double rate_ = 0;
    double end_ = 0;
    uint64_t run_ = 0;
    bool awaiting_ = false;
    // The latest host instant the clock was read at in this run.
    static constexpr double kNoRead = -1e300;
    mutable double latestRead_ = kNoRead;
};

}  // namespace vm::media
