#include "media/player/playback_clock.h"

#include <algorithm>

#include "base/monotonic_clock.h"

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
    speed_ = 0;
    latestRead_ = kNoRead;
    ++run_;
}

uint64_t PlaybackClock::run(double time, double rate, double hostTime) {
    std::lock_guard lock(mutex_);
    anchorTime_ = std::clamp(time, 0.0, end_);
    anchorHost_ = hostTime;
    rate_ = rate;
    speed_ = rate;
    latestRead_ = kNoRead;
    return ++run_;
}

void PlaybackClock::sync(double time, double hostTime, uint64_t run) {
    std::lock_guard lock(mutex_);
    if (run != run_ || rate_ <= 0) {
        return;
    }
    // A reading may have been taken after the sound's report was stamped but before it got
    // here; steer from the latest instant anyone has read, so that reading is never undercut.
    double at = std::max(hostTime, latestRead_);
    if (at < anchorHost_) {
        return;  // the run has not begun: the sound reports the silence before its start
    }
    double shown = locked(at);
    double heard = std::clamp(time + (at - hostTime) * rate_, 0.0, end_);
    double ahead = heard - shown;
    anchorHost_ = at;
    if (ahead > kLeapSeconds) {
        anchorTime_ = heard;
        speed_ = rate_;
        return;
    }
    anchorTime_ = shown;
    speed_ = rate_ * (1 + std::clamp(ahead / kSteerSeconds, -kMaxSteer, kMaxSteer));
}

double PlaybackClock::timeAt(double hostTime) const {
    std::lock_guard lock(mutex_);
    latestRead_ = std::max(latestRead_, hostTime);
    return locked(hostTime);
}

double PlaybackClock::locked(double hostTime) const {
    double elapsed = std::max(0.0, hostTime - anchorHost_);
    return std::min(end_, anchorTime_ + elapsed * speed_);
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
    return std::max(0.0, anchorHost_ - host) + (time - std::max(now, anchorTime_)) / speed_;
}

}  // namespace vm::media
