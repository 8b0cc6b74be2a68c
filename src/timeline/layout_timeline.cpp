#include "timeline/layout_timeline.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kMinSegment = 0.05;
// Gaps between intervals up to this long are left open rather than filled.
constexpr double kFillGap = 0.01;

double smootherstep(double x) {
    return ((6 * x - 15) * x + 10) * x * x * x;
}

LayoutState blend(LayoutState from, LayoutState to, double x) {
    const double s = smootherstep(std::clamp(x, 0.0, 1.0));
    return {from.screen + (to.screen - from.screen) * s,
            from.camera + (to.camera - from.camera) * s,
            from.fullFrame + (to.fullFrame - from.fullFrame) * s};
}

}  // namespace

LayoutState LayoutState::of(CameraLayout mode) {
    switch (mode) {
        case CameraLayout::both:
            return {1, 1, 0};
        case CameraLayout::cameraOnly:
            return {0, 1, 1};
        case CameraLayout::screenOnly:
            return {1, 0, 0};
    }
    return {1, 1, 0};
}

LayoutTimeline::LayoutTimeline(const std::vector<LayoutSegment>& segments, double duration,
                               bool hasCamera, double transition)
    : defaultMode_(hasCamera ? CameraLayout::both : CameraLayout::screenOnly),
      transition_(std::isnan(transition) ? 2 : std::clamp(transition, 0.05, 2.0)) {
    std::vector<const LayoutSegment*> kept;
    for (const auto& segment : segments) {
        if (segment.end > segment.start + kMinSegment)
            kept.push_back(&segment);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const LayoutSegment* a, const LayoutSegment* b) {
        return a->start < b->start;
    });
    const double d = std::isnan(duration) ? 0.1 : std::max(duration, 0.1);
    double cursor = 0;
    double fillThreshold = kFillGap;
    for (const auto* segment : kept) {
        const double s = std::max(cursor, std::min(segment->start, d));
        const double e = std::max(s, std::min(segment->end, d));
        // A segment that adds nothing (it starts at or after the end) leaves the filling to
        // the final filler, so no stretch is covered twice.
        if (!(e > s))
            continue;
        if (s > fillThreshold)
            intervals_.push_back({cursor, s, defaultMode_});
        intervals_.push_back({s, e, segment->mode});
        cursor = e;
        fillThreshold = e + kFillGap;
    }
    if (cursor < d - kFillGap)
        intervals_.push_back({cursor, d, defaultMode_});
}

std::size_t LayoutTimeline::intervalAt(double t) const {
    auto after = std::upper_bound(intervals_.begin(), intervals_.end(), t,
                                  [](double time, const Interval& i) { return time < i.start; });
    const auto next = static_cast<std::size_t>(after - intervals_.begin());
    if (next > 0 && t < intervals_[next - 1].end)
        return next - 1;
    if (next == 0)
        return 0;
    // A time in one of the short gaps between two intervals belongs to the interval after it,
    // whose fade-in then crosses the gap; past the last interval, the last one holds.
    return next < intervals_.size() ? next : intervals_.size() - 1;
}

LayoutState LayoutTimeline::state(double sourceTime) const {
    if (intervals_.empty())
        return LayoutState::of(defaultMode_);
    const double t = std::isnan(sourceTime) ? 0 : sourceTime;
    const std::size_t c = intervalAt(t);
    const Interval& current = intervals_[c];
    const LayoutState w = LayoutState::of(current.mode);
    const double h = transition_ / 2;
    if (c > 0 && t < current.start + h) {
        return blend(LayoutState::of(intervals_[c - 1].mode), w,
                     (t - (current.start - h)) / transition_);
    }
    if (c + 1 < intervals_.size() && t > current.end - h) {
        return blend(w, LayoutState::of(intervals_[c + 1].mode),
                     (t - (current.end - h)) / transition_);
    }
    return w;
}

}  // namespace vm
