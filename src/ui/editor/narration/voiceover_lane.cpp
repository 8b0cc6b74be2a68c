#include "ui/editor/narration/voiceover_lane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kJunction = 0.000001;

double outputDrawDuration(const ClipMap& map) {
    double d = map.outputDuration();
    return std::isnan(d) ? 0.1 : std::max(d, 0.1);
}

bool shown(const ClipMap& map, const VoiceoverSegment& s) {
    return map.collapsedOutputTime(s.end) - map.collapsedOutputTime(s.start) >
           VoiceoverLaneGeometry::kVisibleOutput;
}

std::vector<TimelineLanes::Item> laneItems(const std::vector<VoiceoverSegment>& segments,
                                           const ClipMap& map) {
    std::vector<TimelineLanes::Item> items;
    for (const VoiceoverSegment& s : segments) {
        if (shown(map, s))
            items.push_back(
                {s.id, map.collapsedOutputTime(s.start), map.collapsedOutputTime(s.end)});
    }
    return items;
}

const VoiceoverSegment* findSegment(const std::vector<VoiceoverSegment>& segments, const Uuid& id) {
    auto it = std::find_if(segments.begin(), segments.end(),
                           [&](const VoiceoverSegment& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

}  // namespace

VoiceoverKind voiceoverKind(const VoiceoverSegment& segment,
                            const std::set<std::string>& missingFiles) {
    if (!segment.file)
        return VoiceoverKind::mute;
    if (missingFiles.contains(*segment.file))
        return VoiceoverKind::missing;
    return VoiceoverKind::take;
}

namespace VoiceoverTrackEdit {

Bounds moveBounds(const ClipMap& map, double sourceDuration) {
    const std::vector<KeptRange>& ranges = map.ranges();
    double lo = std::max(0.0, ranges.front().start);
    double last = ranges.front().end;
    for (const KeptRange& r : ranges)
        last = std::max(last, r.end);
    double hi = sourceDuration > 0 && sourceDuration < last ? sourceDuration : last;
    return {lo, std::max(lo, hi)};
}

std::optional<double> nearest(double time, const std::vector<double>& candidates, double within) {
    std::optional<double> best;
    double bestDistance = kInfinity;
    for (double c : candidates) {
        if (!std::isfinite(c))
            continue;
        double distance = std::abs(c - time);
        if (distance < within && distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

double sourceStart(double output, const ClipMap& map) {
    double t = std::max(0.0, output);
    if (std::isnan(t))
        t = 0;
    t = std::min(t, map.outputDuration());
    const std::vector<KeptRange>& ranges = map.ranges();
    double o = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const KeptRange& r = ranges[i];
        double length = r.outputLength();
        if (t < o + length - kJunction || i + 1 == ranges.size())
            return std::min(r.start + std::max(0.0, t - o) * r.effectiveSpeed(), r.end);
        o += length;
    }
    return t;
}

}  // namespace VoiceoverTrackEdit

VoiceoverLaneGeometry::VoiceoverLaneGeometry(const std::vector<VoiceoverSegment>& segments,
                                             const TimelineMapping& mapping, double width,
                                             double baseTrackHeight)
    : map_(mapping.map),
      width_(width),
      d_(outputDrawDuration(mapping.map)),
      lanes_(laneItems(segments, mapping.map), mapping.map.outputDuration(), baseTrackHeight) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto lane = lanes_.lanes.find(segments[i].id);
        if (!shown(map_, segments[i]) || lane == lanes_.lanes.end())
            continue;
        double x0 = x(segments[i].start);
        double w = std::max(x(segments[i].end) - x0, kMinPillWidth);
        double left = std::min(x0, std::max(width_ - w, 0.0));
        pills_.push_back(
            {i, lane->second, left, lanes_.laneTop(lane->second), w, lanes_.laneHeight});
    }
}

double VoiceoverLaneGeometry::x(double source) const {
    return map_.collapsedOutputTime(source) / d_ * width_;
}

double VoiceoverLaneGeometry::px2out(double points) const {
    return points / std::max(width_, 1.0) * d_;
}

double VoiceoverLaneGeometry::srcAt(double points) const {
    return map_.sourceTime(std::min(d_, std::max(px2out(points), 0.0)));
}

bool VoiceoverLaneGeometry::visible(const VoiceoverSegment& segment) const {
    return shown(map_, segment);
}

std::optional<VoiceoverLaneGeometry::Pill> VoiceoverLaneGeometry::pill(std::size_t index) const {
    for (const Pill& p : pills_) {
        if (p.index == index)
            return p;
    }
    return std::nullopt;
}

std::optional<std::size_t> VoiceoverLaneGeometry::hit(double px, double py) const {
    int lane = lanes_.laneIndex(py);
    for (const Pill& p : pills_) {
        if (p.lane == lane && p.left <= px && px <= p.right())
            return p.index;
    }
    return std::nullopt;
}

double VoiceoverLaneGeometry::playheadX(double time) const {
    double t = std::isnan(time) ? 0 : std::clamp(time, 0.0, d_);
    return width_ * t / d_ - 1.25;
}

std::vector<double> VoiceoverLaneGesture::snapTargets(const State& state,
                                                      const VoiceoverLaneGeometry& g,
                                                      const std::optional<Uuid>& excluded) {
    const ClipMap& map = state.mapping.map;
    std::vector<double> targets = {state.currentTime, 0, map.outputDuration()};
    for (const VoiceoverSegment& s : state.segments) {
        if (s.id == excluded || !g.visible(s))
            continue;
        targets.push_back(map.collapsedOutputTime(s.start));
        targets.push_back(map.collapsedOutputTime(s.end));
    }
    return targets;
}

void VoiceoverLaneGesture::press(double x, double y, const State& state) {
    clear();
    startX_ = x;
    VoiceoverLaneGeometry g(state.segments, state.mapping, state.width, state.baseTrackHeight);
    if (state.selectedID) {
        for (std::size_t i = 0; i < state.segments.size(); ++i) {
            if (state.segments[i].id != *state.selectedID)
                continue;
            std::optional<VoiceoverLaneGeometry::Pill> pill = g.pill(i);
            if (pill && pill->lane == g.layout().laneIndex(y)) {
                double dl = std::abs(x - pill->left);
                double dr = std::abs(x - pill->right());
                if (std::min(dl, dr) <= edgeGrab_) {
                    snapshot_ = state.segments[i];
                    mode_ = dr < dl ? Mode::resizeEnd : Mode::resizeStart;
                    return;
                }
            }
            break;
        }
    }
    if (std::optional<std::size_t> hit = g.hit(x, y)) {
        snapshot_ = state.segments[*hit];
        mode_ = Mode::move;
    } else {
        mode_ = Mode::scrub;
    }
}

void VoiceoverLaneGesture::move(double x, const State& state, const Actions& actions) {
    if (mode_ == Mode::none)
        return;
    double dx = x - startX_;
    if (std::abs(dx) <= TimelineGestures::kClickSlop) {
        // Back within the band: the segment returns to where it was, written only if it
        // moved.
        if (didBegin_ && snapshot_ && mode_ != Mode::scrub) {
            const VoiceoverSegment* now = findSegment(state.segments, snapshot_->id);
            if (now && (now->start != snapshot_->start || now->end != snapshot_->end ||
                        now->fileOffset != snapshot_->fileOffset))
                actions.setTimes(snapshot_->id, snapshot_->start, snapshot_->end,
                                 snapshot_->fileOffset);
        }
        return;
    }
    if (mode_ == Mode::scrub) {
        VoiceoverLaneGeometry g(state.segments, state.mapping, state.width, state.baseTrackHeight);
        if (state.selectedID)
            actions.setSelectedID(std::nullopt);
        double o = state.mapping.map.outputDuration();
        actions.onSeek(std::min(o, std::max(0.0, g.px2out(x))), false);
        return;
    }
    edit(dx, state, actions);
}

void VoiceoverLaneGesture::beginIfNeeded(const State& state, const Actions& actions) {
    if (state.selectedID != snapshot_->id)
        actions.setSelectedID(snapshot_->id);
    if (!didBegin_) {
        didBegin_ = true;
        actions.onBeginEdit();
    }
}

void VoiceoverLaneGesture::edit(double dx, const State& state, const Actions& actions) {
    if (!snapshot_)
        return;
    beginIfNeeded(state, actions);
    const VoiceoverSegment* now = findSegment(state.segments, snapshot_->id);
    if (!now)
        return;
    VoiceoverLaneGeometry g(state.segments, state.mapping, state.width, state.baseTrackHeight);
    const ClipMap& map = state.mapping.map;
    const VoiceoverSegment& s = *snapshot_;
    const double snap = g.px2out(TimelineGestures::kSnapDistance);
    const std::vector<double> targets = snapTargets(state, g, s.id);
    auto snapped = [&](double t) {
        return VoiceoverTrackEdit::nearest(t, targets, snap).value_or(t);
    };

    if (mode_ == Mode::move) {
        const double length = s.end - s.start;
        const double t = map.collapsedOutputTime(s.start) + g.px2out(dx);
        double start = 0;
        if (auto a = VoiceoverTrackEdit::nearest(t, targets, snap)) {
            start = VoiceoverTrackEdit::sourceStart(*a, map);
        } else {
            start = VoiceoverTrackEdit::sourceStart(t, map);
            if (auto b = VoiceoverTrackEdit::nearest(map.collapsedOutputTime(start + length),
                                                     targets, snap))
                start = map.sourceTime(*b) - length;
        }
        VoiceoverTrackEdit::Bounds bounds =
            VoiceoverTrackEdit::moveBounds(map, state.mapping.sourceDuration);
        start = std::min(std::max(bounds.lo, start), std::max(bounds.lo, bounds.hi - length));
        // A move that would hide the whole segment in a cut is refused: it stays where the
        // last step put it.
        if (map.collapsedOutputTime(start + length) - map.collapsedOutputTime(start) >
            VoiceoverLaneGeometry::kVisibleOutput)
            actions.setTimes(s.id, start, start + length, s.fileOffset);
    } else if (mode_ == Mode::resizeStart) {
        const double c = VoiceoverTrackEdit::sourceStart(
            snapped(map.collapsedOutputTime(s.start) + g.px2out(dx)), map);
        const double fileBegins = s.file ? s.start - s.fileOffset : -kInfinity;
        const double lower = std::min(s.start, std::max(0.0, fileBegins));
        const double upper = std::max(s.start, s.end - kMinLength);
        const double start = std::min(upper, std::max(lower, c));
        const double offset = s.file ? s.fileOffset + (start - s.start) : s.fileOffset;
        actions.setTimes(s.id, start, now->end, offset);
    } else if (mode_ == Mode::resizeEnd) {
        const double o = map.outputDuration();
        const double t = std::clamp(snapped(map.collapsedOutputTime(s.end) + g.px2out(dx)), 0.0, o);
        const double c = map.sourceTime(t);
        const double fileEnds =
            s.file && s.fileDuration ? s.start - s.fileOffset + *s.fileDuration : kInfinity;
        const double sourceLimit =
            state.mapping.sourceDuration > 0 ? state.mapping.sourceDuration : kInfinity;
        const double upper = std::max(s.end, std::min(fileEnds, sourceLimit));
        const double lower = std::min(s.end, s.start + kMinLength);
        actions.setTimes(s.id, now->start, std::min(upper, std::max(lower, c)), now->fileOffset);
    }
}

void VoiceoverLaneGesture::release(double x, double y, const State& state, const Actions& actions) {
    if (mode_ == Mode::none)
        return;
    VoiceoverLaneGeometry g(state.segments, state.mapping, state.width, state.baseTrackHeight);
    const double o = state.mapping.map.outputDuration();
    const double dx = x - startX_;
    if (didBegin_) {
        actions.onCommit();
    } else if (std::abs(dx) > TimelineGestures::kClickSlop) {
        if (mode_ == Mode::scrub)
            actions.onSeek(std::min(o, std::max(0.0, g.px2out(x))), true);
    } else if (std::optional<std::size_t> hit = g.hit(x, y)) {
        const VoiceoverSegment segment = state.segments[*hit];
        actions.setSelectedID(segment.id);
        double latest = std::max(segment.start, segment.end - kClickEndInset);
        double t = std::min(latest, std::max(segment.start, g.srcAt(x)));
        actions.onSeek(state.mapping.map.collapsedOutputTime(t), true);
    } else {
        actions.setSelectedID(std::nullopt);
        actions.onSeek(std::min(o, std::max(0.0, g.px2out(x))), true);
    }
    clear();
}

void VoiceoverLaneGesture::abandon(const Actions& actions) {
    if (didBegin_)
        actions.onCommit();
    clear();
}

void VoiceoverLaneGesture::clear() {
    mode_ = Mode::none;
    snapshot_.reset();
    didBegin_ = false;
}

}  // namespace vm
