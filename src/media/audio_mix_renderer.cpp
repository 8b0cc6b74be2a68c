#include "media/audio_mix_renderer.h"

#include <algorithm>
#include <cmath>

#include "media/media_error.h"

namespace vm::media {

Result<AudioMixRenderer> AudioMixRenderer::open(const Composition& composition,
                                                const AudioMix& mix) {
    std::vector<Track> tracks;
    Ticks duration = 0;
    for (const auto& track : composition.tracks()) {
        if (track.kind != TrackKind::audio) {
            continue;
        }
        for (const auto& segment : track.segments) {
            if (!segment.isEmpty() && segment.isScaled()) {
                return mediaError(MediaErrorCode::unsupported, "Audio segments cannot be re-timed");
            }
        }
        const AudioMixInput* input = mix.input(track.trackID);
        tracks.push_back({track, input ? std::optional<AudioMixInput>(*input) : std::nullopt});
        duration = std::max(duration, track.end());
    }
    return AudioMixRenderer(std::move(tracks), duration);
}

Result<void> AudioMixRenderer::addSegment(const Track& track, const CompositionSegment& segment,
                                          Ticks start, int64_t frames, float* out) {
    Ticks from = std::max(start, segment.target.start);
    Ticks to = std::min(start + frames, segment.target.end());
    auto key = std::make_pair(segment.source->file, segment.source->trackIndex);
    auto found = readers_.find(key);
    if (found == readers_.end()) {
        auto reader = AudioReader::open(segment.source->file, kFormat, segment.source->trackIndex);
        if (!reader) {
            return reader.error();
        }
        found = readers_.emplace(key, std::move(reader.value())).first;
    }
    int64_t count = to - from;
    scratch_.resize(static_cast<size_t>(count) * 2);
    Ticks sourceStart = segment.sourceRange.start + (from - segment.target.start);
    if (auto read = found->second.read(sourceStart, count, scratch_.data()); !read) {
        return read;
    }
    float* dst = out + (from - start) * 2;
    for (int64_t i = 0; i < count; ++i) {
        float gain = track.volume ? track.volume->volumeAt(from + i) : 1.0f;
        dst[2 * i] += scratch_[2 * i] * gain;
        dst[2 * i + 1] += scratch_[2 * i + 1] * gain;
    }
    return {};
}

namespace {

// The limiter's gains are fixed point, 2^30 for 1, so that sums over a window are exact and
// a sample's gain is the same whichever block it is rendered in.
constexpr double kUnity = 1 << 30;
// Frames over which the gain holds on either side of a peak (10 ms), and over which it
// moves (5 ms on either side); together the limiter's reach.
constexpr int64_t kHold = 480;
constexpr int64_t kRamp = 240;

}  // namespace

Result<void> AudioMixRenderer::mixUnlimited(Ticks start, int64_t frames, float* out) {
    std::fill(out, out + frames * 2, 0.0f);
    for (const auto& track : tracks_) {
        for (const auto& segment : track.track.segments) {
            if (segment.isEmpty() || segment.target.end() <= start ||
                segment.target.start >= start + frames) {
                continue;
            }
            if (auto added = addSegment(track, segment, start, frames, out); !added) {
                return added;
            }
        }
    }
    return {};
}

// `mixed` holds the sum from kLimiterReach frames before the block to as many after it.
// Each frame has the gain that brings it within the ceiling (1 where it is already); the
// gain at a frame is the least of those within kHold of it, averaged over the frames within
// kRamp: never above the gain any frame within the reach needs, so no output exceeds the
// ceiling, and moving in straight ramps, so the wave is turned down, not bent. With no frame
// beyond the ceiling within reach, the gain is exactly 1.
void AudioMixRenderer::limit(const float* mixed, int64_t frames, float* out) {
    static_assert(kHold + kRamp == kLimiterReach);
    const int64_t total = frames + 2 * kLimiterReach;
    float peak = 0;
    for (int64_t i = 0; i < total * 2; ++i) {
        peak = std::max(peak, std::abs(mixed[i]));
    }
    const float* block = mixed + kLimiterReach * 2;
    if (peak <= kLimiterCeiling) {
        std::copy(block, block + frames * 2, out);
        return;
    }
    need_.resize(static_cast<size_t>(total));
    for (int64_t i = 0; i < total; ++i) {
        const float loudest = std::max(std::abs(mixed[2 * i]), std::abs(mixed[2 * i + 1]));
        need_[i] = loudest <= kLimiterCeiling
                       ? static_cast<int64_t>(kUnity)
                       : static_cast<int64_t>(std::floor(kLimiterCeiling / loudest * kUnity));
    }
    // The least need within kHold of each frame from kHold on, by a queue of the frames
    // whose need no later frame undercuts.
    hold_.resize(static_cast<size_t>(total));
    queue_.resize(static_cast<size_t>(total));
    size_t head = 0;
    size_t tail = 0;
    for (int64_t i = 0; i < total; ++i) {
        while (tail > head && need_[queue_[tail - 1]] >= need_[i]) {
            --tail;
        }
        queue_[tail++] = i;
        if (queue_[head] < i - 2 * kHold) {
            ++head;
        }
        if (i >= 2 * kHold) {
            hold_[i - kHold] = need_[queue_[head]];
        }
    }
    int64_t sum = 0;
    for (int64_t j = kLimiterReach - kRamp; j <= kLimiterReach + kRamp; ++j) {
        sum += hold_[j];
    }
    constexpr double kCount = 2 * kRamp + 1;
    for (int64_t i = 0; i < frames; ++i) {
        const int64_t at = kLimiterReach + i;
        if (i > 0) {
            sum += hold_[at + kRamp] - hold_[at - kRamp - 1];
        }
        const double gain = static_cast<double>(sum) / kCount / kUnity;
        for (int c = 0; c < 2; ++c) {
            out[2 * i + c] = std::clamp(static_cast<float>(block[2 * i + c] * gain),
                                        -kLimiterCeiling, kLimiterCeiling);
        }
    }
}

Result<void> AudioMixRenderer::render(Ticks start, int64_t frames, float* out) {
    if (frames <= 0) {
        return {};
    }
    // The sum of the block and of the limiter's reach on either side; what the last block
    // left of it is used again, so that blocks in order read each source on without going
    // back.
    const Ticks from = start - kLimiterReach;
    const int64_t needed = frames + 2 * kLimiterReach;
    const auto cached = static_cast<int64_t>(mixed_.size() / 2);
    if (from >= mixedStart_ && from < mixedStart_ + cached) {
        mixed_.erase(mixed_.begin(), mixed_.begin() + (from - mixedStart_) * 2);
    } else {
        mixed_.clear();
    }
    mixedStart_ = from;
    const auto have = static_cast<int64_t>(mixed_.size() / 2);
    if (have < needed) {
        mixed_.resize(static_cast<size_t>(needed) * 2);
        if (auto mixed = mixUnlimited(from + have, needed - have, mixed_.data() + have * 2);
            !mixed) {
            mixed_.clear();
            return mixed;
        }
    }
    limit(mixed_.data(), frames, out);
    return {};
}

}  // namespace vm::media
