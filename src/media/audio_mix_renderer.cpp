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

// Sample by sample, with no state: the preview asks for the mix in blocks of its own size
// from wherever it seeks to, the export in others, and both must hear the same sound.
// Below the knee a sample is left as summed; above it, the part beyond the knee is bent
// smoothly (a tanh curve, continuous in value and slope at the knee) up to the ceiling and
// no further. A gain for the whole mix would have kept the sum below full
// scale as well, but it would turn down every recording with a microphone and system audio
// to make room for peaks that seldom come; a limiter with attack and release would sound
// cleaner on a sum many times too loud, but its gain depends on the sound before and after
// each block, which no block of the preview's knows.
void AudioMixRenderer::limitToFullScale(float* samples, int64_t count) {
    constexpr float kRoom = kLimiterCeiling - kLimiterKnee;
    for (int64_t i = 0; i < count; ++i) {
        const float magnitude = std::abs(samples[i]);
        if (magnitude > kLimiterKnee) {
            samples[i] = std::copysign(
                kLimiterKnee + kRoom * std::tanh((magnitude - kLimiterKnee) / kRoom), samples[i]);
        }
    }
}

Result<void> AudioMixRenderer::render(Ticks start, int64_t frames, float* out) {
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
    limitToFullScale(out, frames * 2);
    return {};
}

}  // namespace vm::media
