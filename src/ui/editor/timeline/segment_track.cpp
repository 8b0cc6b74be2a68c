#include "ui/editor/timeline/segment_track.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kMinPillWidth = 10;
constexpr double kVisibleShare = 0.0015;  // of D, strictly above, on a multi-lane track
constexpr double kVisibleWidth = 2;       // points, on a single-row track
constexpr double kRowTop = 8;             // a single row's pills start this far down
constexpr double kMinMoveLength = 0.05;   // output seconds a move treats a segment as at least

double outputDrawDuration(const ClipMap& map) {
    double d = map.outputDuration();
    return std::isnan(d) ? 0.1 : std::max(d, 0.1);
}

double collapsedShare(const ClipMap& map, const SegmentSpan& s, double d) {
    return (map.collapsedOutputTime(s.end) - map.collapsedOutputTime(s.start)) / d;
}

std::vector<TimelineLanes::Item> laneItems(const std::vector<SegmentSpan>& segments,
                                           const ClipMap& map, bool singleRow) {
    std::vector<TimelineLanes::Item> items;
    if (singleRow)
        return items;
    double d = outputDrawDuration(map);
    for (const SegmentSpan& s : segments) {
        if (collapsedShare(map, s, d) > kVisibleShare)
            items.push_back(
                {s.id, map.collapsedOutputTime(s.start), map.collapsedOutputTime(s.end)});
    }
    return items;
}

const SegmentSpan* findSpan(const std::vector<SegmentSpan>& segments, const Uuid& id) {
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const SegmentSpan& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

}  // namespace

SegmentTrackGeometry::SegmentTrackGeometry(const std::vector<SegmentSpan>& segments,
                                           const TimelineMapping& mapping, double width,
                                           const SegmentTrackParams& params)
    : segments_(segments),
      map_(mapping.map),
      width_(width),
      d_(outputDrawDuration(mapping.map)),
      singleRow_(params.singleRow),
      baseHeight_(params.baseTrackHeight),
      lanes_(laneItems(segments, mapping.map, params.singleRow), mapping.map.outputDuration(),
             params.baseTrackHeight) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::optional<int> l = lane(segments[i]);
        if (!l)
            continue;
        double x0 = x(segments[i].start);
        double w = std::max(x(segments[i].end) - x0, kMinPillWidth);
        double top = singleRow_ ? kRowTop : lanes_.laneTop(*l);
        pills_.push_back({i, *l, x0, top, w, laneHeight()});
    }
}

double SegmentTrackGeometry::x(double source) const {
    return map_.collapsedOutputTime(source) / d_ * width_;
}

double SegmentTrackGeometry::px2out(double points) const {
    return points / std::max(width_, 1.0) * d_;
}

double SegmentTrackGeometry::srcAt(double points) const {
    return map_.sourceTime(std::min(d_, std::max(px2out(points), 0.0)));
}

double SegmentTrackGeometry::trackHeight() const {
    return singleRow_ ? baseHeight_ : lanes_.trackHeight;
}

double SegmentTrackGeometry::laneHeight() const {
    return singleRow_ ? baseHeight_ - kRowTop : lanes_.laneHeight;
}

bool SegmentTrackGeometry::visible(const SegmentSpan& segment) const {
    if (singleRow_)
        return x(segment.end) - x(segment.start) >= kVisibleWidth;
    return collapsedShare(map_, segment, d_) > kVisibleShare;
}

std::optional<int> SegmentTrackGeometry::lane(const SegmentSpan& segment) const {
    if (!visible(segment))
        return std::nullopt;
    if (singleRow_)
        return 0;
    auto it = lanes_.lanes.find(segment.id);
    if (it == lanes_.lanes.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::size_t> SegmentTrackGeometry::hit(double px, double py) const {
    // The pill drawn last is the one the user sees on top, so it takes the press.
    int l = laneAt(py);
    for (std::size_t i = segments_.size(); i-- > 0;) {
        std::optional<int> own = lane(segments_[i]);
        if (!own || *own != l)
            continue;
        double x0 = x(segments_[i].start);
        if (x0 <= px && px <= x0 + std::max(x(segments_[i].end) - x0, kMinPillWidth))
            return i;
    }
    return std::nullopt;
}

double SegmentTrackGeometry::playheadX(double time) const {
    double t = std::isnan(time) ? 0 : std::clamp(time, 0.0, d_);
    return width_ * t / d_ - 1.25;
}

void SegmentTrackGesture::press(double x, double y, const State& state) {
    startX_ = x;
    leftBand_ = false;
    didBegin_ = false;
    snapshot_.reset();
    SegmentTrackGeometry geometry(state.segments, state.mapping, state.width, params_);
    if (state.selectedID) {
        const SegmentSpan* selected = findSpan(state.segments, *state.selectedID);
        if (selected) {
            std::optional<int> lane = geometry.lane(*selected);
            if (lane && *lane == geometry.laneAt(y)) {
                if (std::abs(x - geometry.x(selected->start)) <= params_.edgeGrab) {
                    mode_ = Mode::resizeStart;
                    snapshot_ = *selected;
                    return;
                }
                if (std::abs(x - geometry.x(selected->end)) <= params_.edgeGrab) {
                    mode_ = Mode::resizeEnd;
                    snapshot_ = *selected;
                    return;
                }
            }
        }
    }
    if (std::optional<std::size_t> hit = geometry.hit(x, y)) {
        mode_ = Mode::move;
        snapshot_ = state.segments[*hit];
    } else {
        mode_ = Mode::scrub;
    }
}

void SegmentTrackGesture::move(double x, const State& state, const Actions& actions) {
    double dx = x - startX_;
    if (mode_ == Mode::none || std::abs(dx) <= TimelineGestures::kClickSlop)
        return;
    leftBand_ = true;
    if (mode_ == Mode::scrub) {
        SegmentTrackGeometry geometry(state.segments, state.mapping, state.width, params_);
        if (state.selectedID)
            actions.setSelectedID(std::nullopt);
        double o = state.mapping.map.outputDuration();
        actions.onSeek(std::min(o, std::max(geometry.px2out(x), 0.0)), false);
        return;
    }
    edit(dx, state, actions);
}

void SegmentTrackGesture::edit(double dx, const State& state, const Actions& actions) {
    if (!snapshot_)
        return;
    if (state.selectedID != snapshot_->id)
        actions.setSelectedID(snapshot_->id);
    if (!didBegin_) {
        didBegin_ = true;
        actions.onBeginEdit();
    }
    if (!findSpan(state.segments, snapshot_->id))
        return;
    SegmentTrackGeometry geometry(state.segments, state.mapping, state.width, params_);
    const ClipMap& map = state.mapping.map;
    const double o = map.outputDuration();
    const double s = geometry.px2out(TimelineGestures::kSnapDistance);
    const double playhead = state.currentTime;
    auto snap = [s](double v, double target) { return std::abs(v - target) < s ? target : v; };
    const double minimum = params_.minDuration;
    double start = snapshot_->start;
    double end = snapshot_->end;
    if (mode_ == Mode::move) {
        double a = map.collapsedOutputTime(snapshot_->start);
        double length = std::max(map.collapsedOutputTime(snapshot_->end) - a, kMinMoveLength);
        double v = a + geometry.px2out(dx);
        v = snap(snap(snap(v, playhead), 0), o - length);
        v = std::min(std::max(v, 0.0), std::max(o - length, 0.0));
        start = map.sourceTime(v);
        end = std::max(map.sourceTime(v + length), start + minimum);
    } else if (mode_ == Mode::resizeStart) {
        double v = map.collapsedOutputTime(snapshot_->start) + geometry.px2out(dx);
        v = snap(snap(v, playhead), 0);
        v = std::min(std::max(v, 0.0), o);
        start = std::min(std::max(map.sourceTime(v), 0.0), snapshot_->end - minimum);
        end = findSpan(state.segments, snapshot_->id)->end;
    } else {
        double v = map.collapsedOutputTime(snapshot_->end) + geometry.px2out(dx);
        v = snap(snap(v, playhead), o);
        v = std::min(std::max(v, 0.0), o);
        end = std::max(std::min(map.sourceTime(v), state.mapping.sourceDuration),
                       snapshot_->start + minimum);
        start = findSpan(state.segments, snapshot_->id)->start;
    }
    actions.setTimes(snapshot_->id, start, end);
}

void SegmentTrackGesture::release(double x, double y, const State& state, const Actions& actions) {
    SegmentTrackGeometry geometry(state.segments, state.mapping, state.width, params_);
    const double o = state.mapping.map.outputDuration();
    const double at = std::min(o, std::max(geometry.px2out(x), 0.0));
    bool drag = leftBand_ || std::abs(x - startX_) > TimelineGestures::kClickSlop;
    if (drag) {
        if (mode_ == Mode::scrub || mode_ == Mode::none) {
            actions.onSeek(at, true);
        } else {
            actions.onCommit();
        }
    } else if (std::optional<std::size_t> hit = geometry.hit(x, y)) {
        const SegmentSpan segment = state.segments[*hit];
        actions.setSelectedID(segment.id);
        double lo = segment.start;
        double hi = segment.end;
        if (params_.clickInset) {
            double length = segment.end - segment.start;
            double inset = length >= 0 ? std::min(length / 2, 0.35) : 0;
            lo = segment.start + inset;
            hi = std::max(lo, segment.end - inset);
        }
        double t = std::min(hi, std::max(geometry.srcAt(x), lo));
        actions.onSeek(state.mapping.map.collapsedOutputTime(t), true);
    } else {
        actions.setSelectedID(std::nullopt);
        actions.onSeek(at, true);
    }
    mode_ = Mode::none;
    snapshot_.reset();
    didBegin_ = false;
    leftBand_ = false;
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
