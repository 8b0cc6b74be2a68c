#include "ui/editor/timeline/segment_track.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kMinMoveLength = 0.05;  // output seconds a move treats a segment as at least

const SegmentSpan* findSpan(const std::vector<SegmentSpan>& segments, const Uuid& id) {
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const SegmentSpan& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

}  // namespace

std::optional<SegmentSpan> SegmentTrackGesture::place(const SegmentSpan& from, Mode mode, double dx,
                                                      const Geometry& g, const State& state) const {
    const SegmentSpan* now = findSpan(state.segments, from.id);
    if (!now)
        return std::nullopt;
    const ClipMap& map = state.mapping.map;
    const double o = map.outputDuration();
    const double s = g.px2out(TimelineGestures::kSnapDistance);
    const double playhead = state.currentTime;
    auto snap = [s](double v, double target) { return std::abs(v - target) < s ? target : v; };
    const double minimum = params().minDuration;
    SegmentSpan placed = *now;
    if (mode == Mode::move) {
        double a = map.collapsedOutputTime(from.start);
        double length = std::max(map.collapsedOutputTime(from.end) - a, kMinMoveLength);
        double v = a + g.px2out(dx);
        v = snap(snap(snap(v, playhead), 0), o - length);
        v = std::min(std::max(v, 0.0), std::max(o - length, 0.0));
        placed.start = map.sourceTime(v);
        placed.end = std::max(map.sourceTime(v + length), placed.start + minimum);
    } else if (mode == Mode::resizeStart) {
        double v = map.collapsedOutputTime(from.start) + g.px2out(dx);
        v = snap(snap(v, playhead), 0);
        v = std::min(std::max(v, 0.0), o);
        placed.start = std::min(std::max(map.sourceTime(v), 0.0), from.end - minimum);
    } else {
        double v = map.collapsedOutputTime(from.end) + g.px2out(dx);
        v = snap(snap(v, playhead), o);
        v = std::min(std::max(v, 0.0), o);
        placed.end = std::max(std::min(map.sourceTime(v), state.mapping.sourceDuration),
                              from.start + minimum);
    }
    return placed;
}

double SegmentTrackGesture::clickSource(const SegmentSpan& segment, double t) const {
    double lo = segment.start;
    double hi = segment.end;
    if (params().clickInset) {
        double length = segment.end - segment.start;
        double inset = length >= 0 ? std::min(length / 2, 0.35) : 0;
        lo = segment.start + inset;
        hi = std::max(lo, segment.end - inset);
    }
    return std::min(hi, std::max(t, lo));
}

double laneSpringProgress(double seconds) {
    if (!(seconds > 0))
        return 0;
    if (seconds >= kLaneSpringSeconds)
        return 1;
    constexpr double kResponse = 0.3;
    constexpr double kDamping = 0.85;
    const double omega = 2 * M_PI / kResponse;
    const double damped = omega * std::sqrt(1 - kDamping * kDamping);
    const double decay = std::exp(-kDamping * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) +
                        kDamping * omega / damped * std::sin(damped * seconds));
}

}  // namespace vm
