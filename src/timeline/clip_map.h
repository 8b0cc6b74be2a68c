#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "models/kept_range.h"

namespace vm {

// The mapping between source time (seconds of the recording) and output time (seconds of
// the edited result, after cuts and clip speeds) over a list of kept ranges.
//
// Immutable after construction, so copies are read without locks from the main thread,
// the player's rendering thread and export tasks at the same time. Lookups allocate
// nothing; those over source time are logarithmic in the number of ranges for the usual
// map whose ranges do not overlap, and the output-time lookup is logarithmic always.
class ClipMap {
  public:
    // Keeps the ranges whose end lies more than 1 ms after their start (so inverted ranges
    // and ranges with a bound that is not a number go), sorted stably by start. With none
    // left, the map holds one range from 0 to max(fullDuration, 0.1) with a fresh identity;
    // fullDuration serves nothing else. Overlapping ranges are kept as they are: the
    // overlapping stretch then plays twice. Never fails.
    ClipMap(std::vector<KeptRange> ranges, double fullDuration);

    // The kept ranges in start order; never empty.
    const std::vector<KeptRange>& ranges() const { return ranges_; }
    // Output time at which each range begins; one entry per range, the first 0.
    const std::vector<double>& offsets() const { return offsets_; }
    // Total output length of all ranges.
    double outputDuration() const { return outputDuration_; }
    // True when no range begins before the one before it ends (touching ranges count).
    bool disjoint() const { return disjoint_; }

    // The output time of a source time, or nullopt when it lies in no kept range. Both
    // ends of a range count as inside; where two ranges touch, the earlier one answers,
    // and a source moment that overlapping ranges cover maps to its first occurrence.
    std::optional<double> outputTime(double source) const;
    // Like outputTime, but a source time in a cut collapses onto the output time where
    // the next kept range begins (0 before the first, outputDuration after the last).
    double collapsedOutputTime(double source) const;
    // The source time of an output time clamped into 0...outputDuration (a value that is
    // not a number counts as 0). At the junction of two ranges the earlier range answers
    // with its end.
    double sourceTime(double output) const;

  private:
    // Index of the first range whose start is later than t, or ranges().size().
    std::size_t firstRangeStartingAfter(double t) const;
    double outputTimeIn(std::size_t index, double source) const;

    std::vector<KeptRange> ranges_;
    std::vector<double> offsets_;
    // Output time at which each range ends: offsets_[i] + output length of range i.
    std::vector<double> outputEnds_;
    double outputDuration_ = 0;
    bool disjoint_ = true;
};

// What the timeline tracks receive: the clip map of the edit and the recording's length
// in source seconds.
struct TimelineMapping {
    ClipMap map;
    double sourceDuration = 0;
};

}  // namespace vm
