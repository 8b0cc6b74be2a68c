#include "platform/audio/audio_clock.h"

#include <algorithm>

namespace vm {

namespace {

template <class List>
int64_t median(const List& values) {
    std::vector<int64_t> sorted(values.begin(), values.end());
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

int64_t framesToNs(int64_t frames) {
    return frames * 1'000'000'000 / AudioChunk::kSampleRate;
}

}  // namespace

int64_t AudioClock::stamp(int64_t frame) const {
    return *anchorNs_ + framesToNs(frame);
}

void AudioClock::anchor(int64_t anchorNs) {
    anchorNs_ = anchorNs;
    for (auto& [chunk, frame] : held_) {
        chunk->ptsNs = stamp(frame);
        lastStampNs_ = chunk->ptsNs;
        ready_.push_back(std::move(chunk));
    }
    held_.clear();
}

void AudioClock::add(std::shared_ptr<AudioChunk> chunk, std::optional<int64_t> heardNs,
                     int64_t arrivedNs) {
    int64_t frame = frames_;
    frames_ += chunk->frameCount();
    std::optional<int64_t> measured;
    if (heardNs)
        measured = *heardNs - framesToNs(frame);
    if (!anchorNs_) {
        if (!arrivalAnchorNs_)
            arrivalAnchorNs_ = arrivedNs - framesToNs(frame);
        held_.emplace_back(std::move(chunk), frame);
        if (measured)
            anchorMeasures_.push_back(*measured);
        if (anchorMeasures_.size() >= size_t(kAnchorMeasures) || held_.size() >= kMaxHeld)
            release();
        return;
    }
    if (measured) {
        errors_.push_back(*measured - *anchorNs_);
        if (errors_.size() > kWindow)
            errors_.pop_front();
        if (errors_.size() >= kWindow / 2) {
            int64_t off = median(errors_);
            if (std::llabs(off) > kToleranceNs) {
                // A step back larger than the last chunk would stamp this chunk before
                // the one written ahead of it: step back only as far as order allows and
                // let the following chunks take the rest.
                int64_t step = lastStampNs_ ? std::max(off, *lastStampNs_ + 1 - stamp(frame)) : off;
                *anchorNs_ += step;
                if (step == off) {
                    errors_.clear();
                } else {
                    for (int64_t& error : errors_)
                        error -= step;
                }
            }
        }
    }
    chunk->ptsNs = stamp(frame);
    lastStampNs_ = chunk->ptsNs;
    ready_.push_back(std::move(chunk));
}

void AudioClock::release() {
    if (anchorNs_ || held_.empty())
        return;
    anchor(anchorMeasures_.empty() ? *arrivalAnchorNs_ : median(anchorMeasures_));
}

std::shared_ptr<AudioChunk> AudioClock::take() {
    if (ready_.empty())
        return nullptr;
    auto chunk = std::move(ready_.front());
    ready_.pop_front();
    return chunk;
}

}  // namespace vm
