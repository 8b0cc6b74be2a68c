#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/uuid.h"
#include "timeline/clip_map.h"
#include "timeline/timeline_layout.h"

namespace vm {

// The part of a timed segment (zoom, scene, text, blur region) that a segment track reads
// and writes: its identity and its span in source seconds.
struct SegmentSpan {
    Uuid id;
    double start = 0;
    double end = 0;
};

// What one kind of segment track is: its height, the shortest segment a drag leaves, the
// reach of the selected pill's trim edges, whether it packs lanes or keeps one fixed row,
// and whether a click on a pill seeks a little inside it.
struct SegmentTrackParams {
    double baseTrackHeight = 46;  // one-lane height; the whole height of a single-row track
    double minDuration = 0.3;     // source seconds
    double edgeGrab = 15;         // points
    bool singleRow = false;
    bool clickInset = false;  // hold a click's seek min(0.35 s, half the length) inside
};

// Where a segment track puts its segments for one width: the conversions between points
// and time, which segments are visible, their lanes and pills, and which pill lies under
// a point. Segments are in source seconds; the track draws on the output axis through the
// clip map, with D = max(output length, 0.1) (not a number: 0.1) for every conversion.
//
// A multi-lane track shows a segment whose output share of D is above 0.0015 and packs the
// visible ones into lanes; a single-row track shows a segment whose pill is at least 2
// points wide before widening, on one row 8 points below its top and flush with its
// bottom. Pills are at least 10 points wide. Pure values; main thread.
class SegmentTrackGeometry {
  public:
    struct Pill {
        std::size_t index = 0;  // into the segments
        int lane = 0;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    SegmentTrackGeometry(const std::vector<SegmentSpan>& segments, const TimelineMapping& mapping,
                         double width, const SegmentTrackParams& params);

    double x(double source) const;       // source seconds to points from the left edge
    double px2out(double points) const;  // points to output seconds
    double srcAt(double points) const;   // points to source seconds, held within 0…D
    double drawDuration() const { return d_; }
    double trackHeight() const;
    double laneHeight() const;
    int laneCount() const { return singleRow_ ? 1 : lanes_.count; }
    int laneAt(double y) const { return singleRow_ ? 0 : lanes_.laneIndex(y); }
    bool visible(const SegmentSpan& segment) const;
    // The lane of a visible segment; none for one that is not drawn.
    std::optional<int> lane(const SegmentSpan& segment) const;
    // The pills of the visible segments in array order (later ones lie over earlier ones).
    const std::vector<Pill>& pills() const { return pills_; }
    // The topmost segment (the last in array order) whose pill spans (px, py) in its lane,
    // both ends included; a single-row track ignores py.
    std::optional<std::size_t> hit(double px, double py) const;
    // The playhead's left edge: clamp(time, 0, D) / D × W − 1.25.
    double playheadX(double time) const;

  private:
    const std::vector<SegmentSpan>& segments_;
    const ClipMap& map_;
    double width_ = 0;
    double d_ = 0.1;
    bool singleRow_ = false;
    double baseHeight_ = 0;
    TimelineLaneLayout lanes_;
    std::vector<Pill> pills_;
};

// The one pointer gesture of a segment track, without widgets. A press within `edgeGrab`
// points of an edge of the selected pill (in its lane) trims that edge; a press on another
// pill moves it; a press on empty track scrubs. Nothing changes until the pointer leaves a
// band of 3 points to either side of the press; then the first edit step selects the
// segment and calls onBeginEdit, and every step writes new times computed from the segment
// as it was at the press, snapped within 8 points (a move to the playhead, 0 and the end
// of the output keeping its output length; a start trim to the playhead and 0; an end trim
// to the playhead and the end) and never shorter than `minDuration`. The release of an
// edit drag calls onCommit; a scrub seeks imprecisely while moving and precisely at the
// release. A gesture that never left the band is a click: it selects the pill under the
// release (or clears the selection) and seeks precisely there, within the segment's ends
// (or inside them by the click inset). A drag that came back into the band before the
// release is still a drag: its steps were written and took an undo step, so it is saved.
//
// Plain C++ on the main thread; the track hands it its current state at every event.
class SegmentTrackGesture {
  public:
    struct State {
        const std::vector<SegmentSpan>& segments;
        std::optional<Uuid> selectedID;
        const TimelineMapping& mapping;
        double currentTime = 0;  // playhead, output seconds
        double width = 0;        // points
    };
    struct Actions {
        // Replaces start and end of the first segment with that identity.
        std::function<void(const Uuid&, double start, double end)> setTimes;
        std::function<void(const std::optional<Uuid>&)> setSelectedID;
        std::function<void(double time, bool precise)> onSeek;
        std::function<void()> onBeginEdit;
        std::function<void()> onCommit;
    };
    enum class Mode { none, move, resizeStart, resizeEnd, scrub };

    explicit SegmentTrackGesture(SegmentTrackParams params) : params_(params) {}

    void press(double x, double y, const State& state);
    void move(double x, const State& state, const Actions& actions);
    void release(double x, double y, const State& state, const Actions& actions);

    Mode mode() const { return mode_; }
    const SegmentTrackParams& params() const { return params_; }

  private:
    void edit(double dx, const State& state, const Actions& actions);

    SegmentTrackParams params_;
    Mode mode_ = Mode::none;
    double startX_ = 0;
    bool leftBand_ = false;
    bool didBegin_ = false;
    std::optional<SegmentSpan> snapshot_;
};

// How far a change of the lane count has come `seconds` after it began: a spring of
// response 0.3 s and damping fraction 0.85 from 0 towards 1 (it overshoots by under 1 %);
// exactly 1 from kLaneSpringSeconds on.
inline constexpr double kLaneSpringSeconds = 0.6;
double laneSpringProgress(double seconds);

}  // namespace vm
