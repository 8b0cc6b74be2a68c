#include "media/audio_mix_renderer.h"

#include <algorithm>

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
    return {};
}

}  // namespace vm::media
