#include "media/composition.h"

#include <algorithm>
#include <cmath>

#include "media/media_error.h"

namespace vm::media {

namespace {

Error badRange(const char* what) {
    return mediaError(MediaErrorCode::badArgument, what);
}

// Splits the segment so that a boundary falls at tick t (strictly inside it).
std::pair<CompositionSegment, CompositionSegment> split(const CompositionSegment& s, Ticks t) {
    Ticks head = t - s.target.start;
    Ticks sourceHead = s.isScaled() ? head * s.sourceRange.duration / s.target.duration : head;
    CompositionSegment first = s;
    CompositionSegment second = s;
    first.target.duration = head;
    first.sourceRange.duration = sourceHead;
    second.target = {t, s.target.duration - head};
    second.sourceRange = {s.sourceRange.start + sourceHead, s.sourceRange.duration - sourceHead};
    return {first, second};
}

// Makes t a segment boundary of the track (t inside the track).
void cutAt(CompositionTrack& track, Ticks t) {
    auto& segs = track.segments;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (segs[i].target.start < t && t < segs[i].target.end()) {
            auto [first, second] = split(segs[i], t);
            segs[i] = first;
            segs.insert(segs.begin() + static_cast<std::ptrdiff_t>(i) + 1, second);
            return;
        }
    }
}

}  // namespace

Ticks ticksFromSeconds(double seconds) {
    return static_cast<Ticks>(std::llround(seconds * kTicksPerSecond));
}

ExactTime CompositionSegment::sourceTime(Ticks t) const {
    Ticks into = t - target.start;
    if (!isScaled()) {
        return {sourceRange.start + into, kTicksPerSecond};
    }
    return {sourceRange.start * target.duration + into * sourceRange.duration,
            kTicksPerSecond * target.duration};
}

const CompositionSegment* CompositionTrack::segmentAt(Ticks t) const {
    auto it = std::upper_bound(
        segments.begin(), segments.end(), t,
        [](Ticks value, const CompositionSegment& s) { return value < s.target.end(); });
    if (it == segments.end() || t < it->target.start) {
        return nullptr;
    }
    return &*it;
}

std::vector<TickRange> CompositionTrack::emptyRanges() const {
    std::vector<TickRange> ranges;
    for (const auto& s : segments) {
        if (s.isEmpty()) {
            ranges.push_back(s.target);
        }
    }
    return ranges;
}

bool CompositionTrack::hasMedia() const {
    return std::any_of(segments.begin(), segments.end(),
                       [](const auto& s) { return !s.isEmpty(); });
}

int32_t Composition::addTrack(TrackKind kind) {
    tracks_.push_back({nextTrackID_, kind, {}});
    return nextTrackID_++;
}

void Composition::removeTrack(int32_t trackID) {
    std::erase_if(tracks_, [trackID](const CompositionTrack& t) { return t.trackID == trackID; });
}

CompositionTrack* Composition::find(int32_t trackID) {
    for (auto& t : tracks_) {
        if (t.trackID == trackID) {
            return &t;
        }
    }
    return nullptr;
}

const CompositionTrack* Composition::track(int32_t trackID) const {
    auto it = std::find_if(tracks_.begin(), tracks_.end(),
                           [trackID](const CompositionTrack& t) { return t.trackID == trackID; });
    return it == tracks_.end() ? nullptr : &*it;
}

std::vector<int32_t> Composition::trackIDs(TrackKind kind) const {
    std::vector<int32_t> ids;
    for (const auto& t : tracks_) {
        if (t.kind == kind) {
            ids.push_back(t.trackID);
        }
    }
    return ids;
}

Ticks Composition::duration() const {
    Ticks end = 0;
    for (const auto& t : tracks_) {
        end = std::max(end, t.end());
    }
    return end;
}

Result<void> Composition::insertSegment(int32_t trackID, CompositionSegment segment) {
    CompositionTrack* track = find(trackID);
    if (!track) {
        return badRange("No such composition track");
    }
    Ticks at = segment.target.start;
    Ticks length = segment.target.duration;
    if (at > track->end()) {
        track->segments.push_back(
            {std::nullopt, {track->end(), at - track->end()}, {track->end(), at - track->end()}});
    }
    cutAt(*track, at);
    auto pos = std::find_if(track->segments.begin(), track->segments.end(),
                            [at](const CompositionSegment& s) { return s.target.start >= at; });
    for (auto it = pos; it != track->segments.end(); ++it) {
        it->target.start += length;
    }
    track->segments.insert(pos, std::move(segment));
    return {};
}

Result<void> Composition::insertRange(int32_t trackID, const SourceTrack& source,
                                      TickRange sourceRange, Ticks at) {
    if (sourceRange.duration < 1 || sourceRange.start < 0 || at < 0) {
        return badRange("A composition range needs a length and a start of at least zero");
    }
    return insertSegment(trackID, {source, sourceRange, {at, sourceRange.duration}});
}

Result<void> Composition::insertEmpty(int32_t trackID, TickRange range) {
    if (range.duration < 1 || range.start < 0) {
        return badRange("An empty range needs a length and a start of at least zero");
    }
    return insertSegment(trackID, {std::nullopt, range, range});
}

Result<void> Composition::scaleRange(int32_t trackID, TickRange range, Ticks newDuration) {
    CompositionTrack* track = find(trackID);
    if (!track) {
        return badRange("No such composition track");
    }
    if (range.duration < 1 || newDuration < 1 || range.start < 0 || range.end() > track->end()) {
        return badRange("The range to scale must lie within the track");
    }
    cutAt(*track, range.start);
    cutAt(*track, range.end());
    Ticks delta = newDuration - range.duration;
    for (auto& s : track->segments) {
        if (s.target.start >= range.end()) {
            s.target.start += delta;
            continue;
        }
        if (s.target.start < range.start) {
            continue;
        }
        // Boundaries are mapped from the range's start, so rounding never adds up.
        auto map = [&](Ticks t) {
            return range.start + (t - range.start) * newDuration / range.duration;
        };
        Ticks start = map(s.target.start);
        Ticks end = map(s.target.end());
        s.target = {start, end - start};
        if (s.isEmpty()) {
            s.sourceRange = s.target;
        }
    }
    std::erase_if(track->segments,
                  [](const CompositionSegment& s) { return s.target.duration < 1; });
    return {};
}

void AudioMixInput::setVolume(float volume, Ticks at) {
    setVolumeRamp(volume, volume, {at, 0});
}

void AudioMixInput::setVolumeRamp(float from, float to, TickRange range) {
    VolumeRamp ramp{range, from, to};
    auto pos = std::upper_bound(
        settings_.begin(), settings_.end(), ramp,
        [](const VolumeRamp& a, const VolumeRamp& b) { return a.range.start < b.range.start; });
    settings_.insert(pos, ramp);
}

float AudioMixInput::volumeAt(Ticks t) const {
    auto it =
        std::upper_bound(settings_.begin(), settings_.end(), t,
                         [](Ticks value, const VolumeRamp& r) { return value < r.range.start; });
    if (it == settings_.begin()) {
        return 1.0f;
    }
    const VolumeRamp& r = *std::prev(it);
    if (t >= r.range.end()) {
        return r.to;
    }
    double f = static_cast<double>(t - r.range.start) / static_cast<double>(r.range.duration);
    return static_cast<float>(r.from + (static_cast<double>(r.to) - r.from) * f);
}

const AudioMixInput* AudioMix::input(int32_t trackID) const {
    for (const auto& i : inputs) {
        if (i.trackID() == trackID) {
            return &i;
        }
    }
    return nullptr;
}

}  // namespace vm::media
