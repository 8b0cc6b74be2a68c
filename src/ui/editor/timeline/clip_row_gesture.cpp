#include "ui/editor/timeline/clip_row_gesture.h"

#include <algorithm>
#include <cmath>

#include "timeline/timeline_layout.h"
#include "ui/editor/timeline/pill_track.h"

namespace vm {

namespace {

std::vector<KeptRange> sortedByStart(const std::vector<KeptRange>& clips) {
    std::vector<KeptRange> sorted = clips;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    return sorted;
}

double snapped(double value, double snap, std::initializer_list<double> targets) {
    for (double target : targets) {
        if (std::abs(value - target) < snap)
            value = target;
    }
    return value;
}

}  // namespace

double ClipRowGesture::timeAt(double x, const State& state) {
    double d = std::max(state.mapping.map.outputDuration(), 0.1);
    return std::min(d, std::max(x / std::max(state.width, 1.0) * d, 0.0));
}

void ClipRowGesture::press(double x, const State& state) {
    startX_ = x;
    snapshot_.reset();
    written_ = false;
    // A press whose release never came leaves its host's drag to the host.
    drag_ = {};
    mode_ = Mode::scrub;
    if (!state.selectedID)
        return;
    for (const TimelineBlock& block :
         TimelineLayout::blocks(state.clips, state.mapping.map.outputDuration(), state.width)) {
        if (block.id() != *state.selectedID)
            continue;
        bool atStart = std::abs(x - block.x) <= params_.edgeGrab;
        bool atEnd = std::abs(x - block.right()) <= params_.edgeGrab;
        if (atStart || atEnd) {
            snapshot_ = block.clip;
            srcPerPx_ = (block.clip.end - block.clip.start) / std::max(block.width, 1.0);
            playheadSrc_ = state.mapping.map.sourceTime(state.currentTime);
            mode_ = atStart ? Mode::resizeStart : Mode::resizeEnd;
        }
        return;
    }
}

void ClipRowGesture::move(double x, const State& state, const Actions& actions) {
    double dx = x - startX_;
    if (mode_ == Mode::none)
        return;
    if (std::abs(dx) <= TimelineGestures::kClickSlop) {
        putBack(actions);
        return;
    }
    if (mode_ == Mode::scrub) {
        if (state.selectedID)
            actions.setSelectedID(std::nullopt);
        actions.onSeek(timeAt(x, state), false);
        return;
    }
    trim(dx, state, actions);
}

void ClipRowGesture::putBack(const Actions& actions) {
    if (!written_ || !snapshot_)
        return;
    actions.setClipRange(snapshot_->id, snapshot_->start, snapshot_->end);
    written_ = false;
}

void ClipRowGesture::trim(double dx, const State& state, const Actions& actions) {
    if (!snapshot_)
        return;
    if (state.selectedID != snapshot_->id)
        actions.setSelectedID(snapshot_->id);
    std::vector<KeptRange> sorted = sortedByStart(state.clips);
    auto found = std::find_if(sorted.begin(), sorted.end(),
                              [&](const KeptRange& c) { return c.id == snapshot_->id; });
    if (found == sorted.end())
        return;
    std::size_t i = static_cast<std::size_t>(found - sorted.begin());
    const double snap = TimelineGestures::kSnapDistance * srcPerPx_;
    double start = found->start;
    double end = found->end;
    if (mode_ == Mode::resizeStart) {
        double bound = i == 0 ? 0 : sorted[i - 1].end;
        double v = snapped(snapshot_->start + dx * srcPerPx_, snap, {bound, playheadSrc_});
        start = std::min(std::max(v, bound), std::max(snapshot_->end - params_.minDuration, bound));
    } else {
        double bound = i + 1 == sorted.size() ? state.mapping.sourceDuration : sorted[i + 1].start;
        double v = snapped(snapshot_->end + dx * srcPerPx_, snap, {bound, playheadSrc_});
        end = std::max(std::min(v, bound), std::min(snapshot_->start + params_.minDuration, bound));
    }
    drag_.write(actions.edit);
    actions.setClipRange(snapshot_->id, start, end);
    written_ = true;
}

void ClipRowGesture::release(double x, const State& state, const Actions& actions) {
    const bool drag = std::abs(x - startX_) > TimelineGestures::kClickSlop;
    if (drag && mode_ == Mode::scrub) {
        actions.onSeek(timeAt(x, state), true);
    } else if (drag && mode_ != Mode::none) {
        drag_.finish(true, actions.edit);
    } else if (!drag) {
        // Put back by the row as well: a drag that joined an edit already open is not
        // undone by its own cancel.
        putBack(actions);
        drag_.finish(false, actions.edit);
        double tau = timeAt(x, state);
        double s = state.mapping.map.sourceTime(tau);
        std::optional<Uuid> hit;
        for (const KeptRange& clip : sortedByStart(state.clips)) {
            if (clip.start - 0.001 <= s && s <= clip.end + 0.001) {
                hit = clip.id;
                break;
            }
        }
        actions.setSelectedID(hit);
        actions.onSeek(tau, true);
    }
    mode_ = Mode::none;
    snapshot_.reset();
    written_ = false;
}

}  // namespace vm
