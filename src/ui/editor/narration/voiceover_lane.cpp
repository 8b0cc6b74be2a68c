#include "ui/editor/narration/voiceover_lane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vm {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kJunction = 0.000001;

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

PillTrackParams voiceoverLaneParams(double baseTrackHeight, double edgeGrab) {
    PillTrackParams params;
    params.baseTrackHeight = baseTrackHeight;
    params.minDuration = VoiceoverLaneGesture::kMinLength;
    params.edgeGrab = edgeGrab;
    params.visibleOutput = VoiceoverLaneGeometry::kVisibleOutput;
    params.keepInside = true;
    params.nearerEdge = true;
    return params;
}

std::vector<double> VoiceoverLaneGesture::snapTargets(const State& state, const Geometry& g,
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

std::optional<VoiceoverSegment> VoiceoverLaneGesture::place(const VoiceoverSegment& s, Mode mode,
                                                            double dx, const Geometry& g,
                                                            const State& state) const {
    const VoiceoverSegment* now = findSegment(state.segments, s.id);
    if (!now)
        return std::nullopt;
    const ClipMap& map = state.mapping.map;
    const double snap = g.px2out(TimelineGestures::kSnapDistance);
    const std::vector<double> targets = snapTargets(state, g, s.id);
    auto snapped = [&](double t) {
        return VoiceoverTrackEdit::nearest(t, targets, snap).value_or(t);
    };
    VoiceoverSegment placed = *now;
    if (mode == Mode::move) {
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
        if (!(map.collapsedOutputTime(start + length) - map.collapsedOutputTime(start) >
              VoiceoverLaneGeometry::kVisibleOutput))
            return std::nullopt;
        placed.start = start;
        placed.end = start + length;
        placed.fileOffset = s.fileOffset;
    } else if (mode == Mode::resizeStart) {
        const double c = VoiceoverTrackEdit::sourceStart(
            snapped(map.collapsedOutputTime(s.start) + g.px2out(dx)), map);
        const double fileBegins = s.file ? s.start - s.fileOffset : -kInfinity;
        const double lower = std::min(s.start, std::max(0.0, fileBegins));
        const double upper = std::max(s.start, s.end - kMinLength);
        placed.start = std::min(upper, std::max(lower, c));
        placed.fileOffset = s.file ? s.fileOffset + (placed.start - s.start) : s.fileOffset;
    } else {
        const double o = map.outputDuration();
        const double t = std::clamp(snapped(map.collapsedOutputTime(s.end) + g.px2out(dx)), 0.0, o);
        const double c = map.sourceTime(t);
        const double fileEnds =
            s.file && s.fileDuration ? s.start - s.fileOffset + *s.fileDuration : kInfinity;
        const double sourceLimit =
            state.mapping.sourceDuration > 0 ? state.mapping.sourceDuration : kInfinity;
        const double upper = std::max(s.end, std::min(fileEnds, sourceLimit));
        const double lower = std::min(s.end, s.start + kMinLength);
        placed.end = std::min(upper, std::max(lower, c));
    }
    return placed;
}

double VoiceoverLaneGesture::clickSource(const VoiceoverSegment& segment, double t) const {
    const double latest = std::max(segment.start, segment.end - kClickEndInset);
    return std::min(latest, std::max(segment.start, t));
}

}  // namespace vm
