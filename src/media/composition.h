#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/error.h"
#include "media/movie_info.h"

namespace vm::media {

// Composition time: ticks of 1/48,000 s. The picture, recording audio, music and clicks
// are placed on a grid of 1/600 s (80 ticks each); narration and its ducking use every
// tick. One tick is one audio sample of the 48 kHz mix, so mixing never rounds.
using Ticks = int64_t;
inline constexpr Ticks kTicksPerSecond = 48000;
inline constexpr Ticks kTicksPer600th = kTicksPerSecond / 600;

constexpr Ticks ticksFrom600ths(int64_t value) {
    return value * kTicksPer600th;
}
// Seconds to ticks, rounding halves away from zero.
Ticks ticksFromSeconds(double seconds);
constexpr double secondsFromTicks(Ticks ticks) {
    return static_cast<double>(ticks) / kTicksPerSecond;
}

struct TickRange {
    Ticks start = 0;
    Ticks duration = 0;

    Ticks end() const { return start + duration; }
    bool contains(Ticks t) const { return t >= start && t < end(); }
    bool operator==(const TickRange&) const = default;
};

// A time given exactly as value / perSecond seconds.
struct ExactTime {
    int64_t value = 0;
    int64_t perSecond = kTicksPerSecond;

    double seconds() const { return static_cast<double>(value) / static_cast<double>(perSecond); }
};

// A track of a movie file: the file and the track index that probeMovie reports.
struct SourceTrack {
    std::filesystem::path file;
    int trackIndex = 0;
    bool operator==(const SourceTrack&) const = default;
};

// A stretch of a composition track: either empty (nothing plays) or a range of a source
// track shown over `target`. When the two durations differ, the source is played faster
// or slower so that it fills the target exactly (a scaled segment).
struct CompositionSegment {
    std::optional<SourceTrack> source;
    TickRange sourceRange;
    TickRange target;

    bool isEmpty() const { return !source; }
    bool isScaled() const { return sourceRange.duration != target.duration; }
    // The source time that plays at output tick t (inside target), exactly:
    // sourceStart + (t − targetStart) · sourceDuration / targetDuration.
    ExactTime sourceTime(Ticks t) const;
    bool operator==(const CompositionSegment&) const = default;
};

struct CompositionTrack {
    int32_t trackID = 0;
    TrackKind kind = TrackKind::video;
    std::vector<CompositionSegment> segments;  // back to back from tick 0, in time order

    Ticks end() const { return segments.empty() ? 0 : segments.back().target.end(); }
    // The segment playing at tick t; nullptr past the end.
    const CompositionSegment* segmentAt(Ticks t) const;
    // The target ranges of the empty segments, in order.
    std::vector<TickRange> emptyRanges() const;
    bool hasMedia() const;
};

// An edit in output time: tracks of time-mapped segments of movie files. A plain value,
// copied freely; built on one thread and then read from any number of threads. Holds
// file paths only: nothing is opened until a reader or renderer is made from it.
class Composition {
  public:
    // Adds an empty track; identifiers count up from 1 and are never reused.
    int32_t addTrack(TrackKind kind);
    void removeTrack(int32_t trackID);

    // Inserts `sourceRange` of `source` at tick `at` of the track. Material at or after
    // `at` moves later by the range's duration; a gap between the track's end and `at` is
    // filled with an empty segment. Fails with badArgument for an unknown track, a range
    // shorter than one tick, or a negative start.
    Result<void> insertRange(int32_t trackID, const SourceTrack& source, TickRange sourceRange,
                             Ticks at);
    // Inserts an empty segment over `range` (later material moves as above).
    Result<void> insertEmpty(int32_t trackID, TickRange range);
    // Makes the part of the track within `range` last `newDuration` ticks, scaling every
    // segment in it; later material moves accordingly. Fails with badArgument when the
    // range does not lie within the track or a duration is below one tick.
    Result<void> scaleRange(int32_t trackID, TickRange range, Ticks newDuration);

    const std::vector<CompositionTrack>& tracks() const { return tracks_; }
    const CompositionTrack* track(int32_t trackID) const;
    std::vector<int32_t> trackIDs(TrackKind kind) const;
    Ticks duration() const;  // the end of the longest track

    bool operator==(const Composition&) const = default;

  private:
    CompositionTrack* find(int32_t trackID);
    Result<void> insertSegment(int32_t trackID, CompositionSegment segment);

    std::vector<CompositionTrack> tracks_;
    int32_t nextTrackID_ = 1;
};

// A change of volume over a stretch of time, from one level to another, linearly.
struct VolumeRamp {
    TickRange range;
    float from = 1;
    float to = 1;
    bool operator==(const VolumeRamp&) const = default;
};

// The volume settings of one audio track: steps (a volume from a tick on) and ramps.
// Before the first setting the track plays at 1; between settings it holds the level
// the last one ended at.
class AudioMixInput {
  public:
    explicit AudioMixInput(int32_t trackID) : trackID_(trackID) {}

    int32_t trackID() const { return trackID_; }
    void setVolume(float volume, Ticks at);
    void setVolumeRamp(float from, float to, TickRange range);
    const std::vector<VolumeRamp>& settings() const { return settings_; }  // in time order
    // The track's volume at tick t, computed from the settings alone (never accumulated).
    float volumeAt(Ticks t) const;

    bool operator==(const AudioMixInput&) const = default;

  private:
    int32_t trackID_;
    std::vector<VolumeRamp> settings_;  // a step is a ramp of zero duration
};

struct AudioMix {
    std::vector<AudioMixInput> inputs;
    const AudioMixInput* input(int32_t trackID) const;
    bool operator==(const AudioMix&) const = default;
};

}  // namespace vm::media
