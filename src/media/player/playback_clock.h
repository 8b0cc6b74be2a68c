#pragma once

#include <cstdint>
#include <mutex>

namespace vm::media {

// The player's media clock: output seconds as a function of the host clock (monotonic
// seconds). It runs from an anchor on the host clock and is steered by the audio output as
// the sound device reports what it has played, so the picture follows the sound. The sound
// only corrects it: the clock never stops or goes back for it, it runs a little faster or
// slower until the two agree, so a device that starts late or stalls never freezes the
// picture. Before a start's host instant it stands at the start time; it never passes the
// end. All members are safe from any thread.
class PlaybackClock {
  public:
    // Host-clock seconds now (CLOCK_MONOTONIC).
    static double hostNow();

    void setEnd(double end);
    // Stops the clock at `time`.
    void pause(double time);
    // Runs the clock from `time` at `rate` (> 0) beginning at the host instant `hostTime`.
    // Returns the run's number, which sync() must quote.
    uint64_t run(double time, double rate, double hostTime);
    // Steers run number `run`: at host instant `hostTime` the sound is at `time`. From the
    // latest reading on, the clock runs up to kMaxSteer faster or slower than its rate so as
    // to meet the sound within kSteerSeconds; it never stands still or goes back. A sound
    // more than kLeapSeconds ahead (a device that skipped) is joined at once. Ignored once
    // the clock has been paused or run again, so a late report of an old run never moves
    // the clock.
    void sync(double time, double hostTime, uint64_t run);
    static constexpr double kSteerSeconds = 0.5;
    static constexpr double kMaxSteer = 0.1;
    static constexpr double kLeapSeconds = 0.25;

    double time() const { return timeAt(hostNow()); }
    double timeAt(double hostTime) const;
    double rate() const;  // the rate asked for; 0 while paused
    // Seconds of host time until the clock reaches `time`; 0 when it already has, a large
    // value when it is paused before it.
    double hostSecondsUntil(double time) const;

  private:
    double locked(double hostTime) const;

    mutable std::mutex mutex_;
    double anchorTime_ = 0;
    double anchorHost_ = 0;
    double rate_ = 0;
    double speed_ = 0;  // the rate the clock runs at now: rate_ steered toward the sound
    double end_ = 0;
    uint64_t run_ = 0;
    // The latest host instant the clock was read at in this run.
    static constexpr double kNoRead = -1e300;
    mutable double latestRead_ = kNoRead;
};

}  // namespace vm::media
