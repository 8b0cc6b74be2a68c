#include "platform/media/playback_clock.h"

#include <algorithm>

#include "platform/monotonic_clock.h"

namespace vm::media {

double PlaybackClock::hostNow() {
    return nanosecondsToSeconds(monotonicNanoseconds());
}

void PlaybackClock::setEnd(double end) {
    std::lock_guard lock(mutex_);
    end_ = std::max(0.0, end);
}

void PlaybackClock::pause(double time) {
    std::lock_guard lock(mutex_);
    anchorTime_ = std::clamp(time, 0.0, end_);
    anchorHost_ = hostNow();
    rate_ = 0;
    awaiting_ = false;
    latestRead_ = kNoRead;
    ++run_;
}

uint64_t PlaybackClock::run(double time, double rate, double hostTime, bool awaitSync) {
    std::lock_guard lock(mutex_);
    anchorTime_ = std::clamp(time, 0.0, end_);
    anchorHost_ = awaitSync ? hostTime + kSyncGrace : hostTime;
    rate_ = rate;
    awaiting_ = awaitSync;
    latestRead_ = kNoRead;
    return ++run_;
}

void PlaybackClock::sync(double time, double hostTime, uint64_t run) {
    std::lock_guard lock(mutex_);
    if (run != run_ || rate_ <= 0) {
        return;
    }
    // The clock never goes back: when the sound is behind (the device stalled for a
    // moment), the clock stands still until the sound has caught up with it.
    // A reading may have been taken after the sound's report was stamped but before it got
    // here; weigh the report at the latest instant anyone has read, so that reading is
    // never undercut.
    double at = std::max(hostTime, latestRead_);
    double shown = locked(at);
    double heard = std::clamp(time + (at - hostTime) * rate_, 0.0, end_);
    awaiting_ = false;
    anchorTime_ = std::max(heard, shown);
    anchorHost_ = at + std::max(0.0, shown - heard) / rate_;
}

double PlaybackClock::timeAt(double hostTime) const {
    std::lock_guard lock(mutex_);
    latestRead_ = std::max(latestRead_, hostTime);
    return locked(hostTime);
}

double PlaybackClock::locked(double hostTime) const {
    double elapsed = std::max(0.0, hostTime - anchorHost_);
    return std::min(end_, anchorTime_ + elapsed * rate_);
}

double PlaybackClock::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

double PlaybackClock::hostSecondsUntil(double time) const {
    std::lock_guard lock(mutex_);
    double host = hostNow();
    double now = locked(host);
    if (now >= time) {
        return 0;
    }
    if (rate_ <= 0) {
        return 1e9;
    }
    return std::max(0.0, anchorHost_ - host) + (time - std::max(now, anchorTime_)) / rate_;
}

}  // namespace vm::media
