#pragma once

#include <optional>

#include "ui/editor/timeline/pill_track.h"

namespace vm {

// A segment track's item and kind: the pill track's span and parameters.
using SegmentSpan = PillSpan;
using SegmentTrackParams = PillTrackParams;

// Where a segment track puts its segments for one width. A multi-lane track shows a
// segment whose output share of D is above 0.0015 and packs the visible ones into lanes; a
// single-row track shows a segment whose pill is at least 2 points wide before widening,
// on one row 8 points below its top and flush with its bottom.
using SegmentTrackGeometry = PillTrackGeometry<SegmentSpan>;

// The segment tracks' rules for the pill-track gesture. Every step writes new times
// computed from the segment as it was at the press, snapped within 8 points (a move to the
// playhead, 0 and the end of the output keeping its output length; a start trim to the
// playhead and 0; an end trim to the playhead and the end) and never shorter than
// `minDuration`. A click seeks within the segment's ends (or inside them by the click
// inset). Plain C++ on the main thread.
class SegmentTrackGesture : public PillTrackGesture<SegmentSpan> {
  public:
    using PillTrackGesture::PillTrackGesture;

  protected:
    std::optional<SegmentSpan> place(const SegmentSpan& from, Mode mode, double dx,
                                     const Geometry& g, const State& state) const override;
    double clickSource(const SegmentSpan& segment, double t) const override;
};

// How far a change of the lane count has come `seconds` after it began: a spring of
// response 0.3 s and damping fraction 0.85 from 0 towards 1 (it overshoots by under 1 %);
// exactly 1 from kLaneSpringSeconds on.
inline constexpr double kLaneSpringSeconds = 0.6;
double laneSpringProgress(double seconds);

}  // namespace vm
