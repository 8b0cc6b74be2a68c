#include "ui/editor/timeline/pill_track.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "models/voiceover_segment.h"

namespace vm {

namespace {

constexpr double kVisibleShare = 0.0015;  // of D, strictly above, on a multi-lane track
constexpr double kVisibleWidth = 2;       // points, on a single-row track
constexpr double kRowTop = 8;             // a single row's pills start this far down

double outputDrawDuration(const ClipMap& map) {
    double d = map.outputDuration();
    return std::isnan(d) ? 0.1 : std::max(d, 0.1);
}

template <class Item>
double outputSpan(const ClipMap& map, const Item& item) {
    return map.collapsedOutputTime(item.end) - map.collapsedOutputTime(item.start);
}

// Whether an item takes a lane: the visibility rules that do not depend on the width.
template <class Item>
bool takesLane(const ClipMap& map, const Item& item, const PillTrackParams& params) {
    if (params.visibleOutput > 0)
        return outputSpan(map, item) > params.visibleOutput;
    return outputSpan(map, item) / outputDrawDuration(map) > kVisibleShare;
}

template <class Item>
std::vector<TimelineLanes::Item> laneItems(const std::vector<Item>& items, const ClipMap& map,
                                           const PillTrackParams& params) {
    std::vector<TimelineLanes::Item> lanes;
    if (params.singleRow)
        return lanes;
    for (const Item& item : items) {
        if (takesLane(map, item, params))
            lanes.push_back(
                {item.id, map.collapsedOutputTime(item.start), map.collapsedOutputTime(item.end)});
    }
    return lanes;
}

template <class Item>
const Item* findItem(const std::vector<Item>& items, const Uuid& id) {
    auto it =
        std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

void EditDrag::write(const EditDragCallbacks& host) {
    if (!std::exchange(begun_, true))
        host.begin();
}

void EditDrag::finish(bool pastBand, const EditDragCallbacks& host) {
    if (!std::exchange(begun_, false))
        return;
    if (pastBand)
        host.commit();
    else
        host.cancel();
}

// --- Geometry

template <class Item>
PillTrackGeometry<Item>::PillTrackGeometry(const std::vector<Item>& items,
                                           const TimelineMapping& mapping, double width,
                                           const PillTrackParams& params)
    : items_(items),
      map_(mapping.map),
      width_(width),
      d_(outputDrawDuration(mapping.map)),
      params_(params),
      lanes_(laneItems(items, mapping.map, params), mapping.map.outputDuration(),
             params.baseTrackHeight) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::optional<int> l = lane(items[i]);
        if (!l)
            continue;
        double x0 = x(items[i].start);
        double w = std::max(x(items[i].end) - x0, kMinPillWidth);
        double left = params_.keepInside ? std::min(x0, std::max(width_ - w, 0.0)) : x0;
        double top = singleRow() ? kRowTop : lanes_.laneTop(*l);
        pills_.push_back({i, *l, left, top, w, laneHeight()});
    }
}

template <class Item>
double PillTrackGeometry<Item>::x(double source) const {
    return map_.collapsedOutputTime(source) / d_ * width_;
}

template <class Item>
double PillTrackGeometry<Item>::px2out(double points) const {
    return points / std::max(width_, 1.0) * d_;
}

template <class Item>
double PillTrackGeometry<Item>::srcAt(double points) const {
    return map_.sourceTime(std::min(d_, std::max(px2out(points), 0.0)));
}

template <class Item>
double PillTrackGeometry<Item>::trackHeight() const {
    return singleRow() ? params_.baseTrackHeight : lanes_.trackHeight;
}

template <class Item>
double PillTrackGeometry<Item>::laneHeight() const {
    return singleRow() ? params_.baseTrackHeight - kRowTop : lanes_.laneHeight;
}

template <class Item>
bool PillTrackGeometry<Item>::visible(const Item& item) const {
    if (singleRow() && !(params_.visibleOutput > 0))
        return x(item.end) - x(item.start) >= kVisibleWidth;
    return takesLane(map_, item, params_);
}

template <class Item>
std::optional<int> PillTrackGeometry<Item>::lane(const Item& item) const {
    if (singleRow())
        return visible(item) ? std::optional(0) : std::nullopt;
    // The lanes hold exactly the items that were visible when they were packed.
    auto it = lanes_.lanes.find(item.id);
    if (it == lanes_.lanes.end())
        return std::nullopt;
    return it->second;
}

template <class Item>
std::optional<typename PillTrackGeometry<Item>::Pill> PillTrackGeometry<Item>::pill(
    std::size_t index) const {
    auto it = std::lower_bound(pills_.begin(), pills_.end(), index,
                               [](const Pill& p, std::size_t i) { return p.index < i; });
    if (it == pills_.end() || it->index != index)
        return std::nullopt;
    return *it;
}

template <class Item>
std::optional<std::size_t> PillTrackGeometry<Item>::hit(double px, double py) const {
    // Earliest first: a short item widened over its neighbour stays reachable wherever it
    // is drawn, and the row's list order is the order its items were made in.
    const int l = laneAt(py);
    for (const Pill& p : pills_) {
        if (p.lane == l && p.x <= px && px <= p.right())
            return p.index;
    }
    return std::nullopt;
}

template <class Item>
std::pair<double, double> PillTrackGeometry<Item>::edges(const Pill& pill) const {
    if (params_.keepInside)
        return {pill.x, pill.right()};
    const Item& item = items_[pill.index];
    return {x(item.start), x(item.end)};
}

template <class Item>
double PillTrackGeometry<Item>::playheadX(double time) const {
    double t = std::isnan(time) ? 0 : std::clamp(time, 0.0, d_);
    return width_ * t / d_ - 1.25;
}

// --- Gesture

template <class Item>
void PillTrackGesture<Item>::press(double x, double y, const State& state) {
    clear();
    startX_ = x;
    Geometry g(state.segments, state.mapping, state.width, params_);
    const Item* selected = state.selectedID ? findItem(state.segments, *state.selectedID) : nullptr;
    std::optional<typename Geometry::Pill> pill;
    if (selected)
        pill = g.pill(static_cast<std::size_t>(selected - state.segments.data()));
    if (pill && pill->lane == g.laneAt(y)) {
        auto [left, right] = g.edges(*pill);
        const double dl = std::abs(x - left);
        const double dr = std::abs(x - right);
        const double reach = params_.edgeGrab;
        std::optional<Mode> trim;
        if (params_.nearerEdge && std::min(dl, dr) <= reach)
            trim = dr < dl ? Mode::resizeEnd : Mode::resizeStart;
        else if (!params_.nearerEdge && dl <= reach)
            trim = Mode::resizeStart;
        else if (!params_.nearerEdge && dr <= reach)
            trim = Mode::resizeEnd;
        if (trim) {
            mode_ = *trim;
            snapshot_ = *selected;
            return;
        }
    }
    if (std::optional<std::size_t> hit = g.hit(x, y)) {
        mode_ = Mode::move;
        snapshot_ = state.segments[*hit];
    } else {
        mode_ = Mode::scrub;
    }
}

template <class Item>
void PillTrackGesture<Item>::move(double x, const State& state, const Actions& actions) {
    if (mode_ == Mode::none)
        return;
    const double dx = x - startX_;
    if (std::abs(dx) <= TimelineGestures::kClickSlop) {
        // Back within the band: the item returns to where it was while the pointer stays.
        putBack(actions);
        return;
    }
    if (mode_ == Mode::scrub) {
        Geometry g(state.segments, state.mapping, state.width, params_);
        if (state.selectedID)
            actions.setSelectedID(std::nullopt);
        const double o = state.mapping.map.outputDuration();
        actions.onSeek(std::min(o, std::max(g.px2out(x), 0.0)), false);
        return;
    }
    edit(dx, state, actions);
}

template <class Item>
void PillTrackGesture<Item>::edit(double dx, const State& state, const Actions& actions) {
    if (!snapshot_)
        return;
    if (state.selectedID != snapshot_->id)
        actions.setSelectedID(snapshot_->id);
    if (!findItem(state.segments, snapshot_->id))
        return;
    Geometry g(state.segments, state.mapping, state.width, params_);
    if (std::optional<Item> placed = place(*snapshot_, mode_, dx, g, state)) {
        drag_.write(actions.edit);
        actions.setTimes(*placed);
        written_ = std::move(placed);
    }
}

template <class Item>
void PillTrackGesture<Item>::putBack(const Actions& actions) {
    if (!written_ || !snapshot_)
        return;
    actions.setTimes(*snapshot_);
    written_.reset();
}

template <class Item>
void PillTrackGesture<Item>::release(double x, double y, const State& state,
                                     const Actions& actions) {
    if (mode_ == Mode::none)
        return;
    Geometry g(state.segments, state.mapping, state.width, params_);
    const double o = state.mapping.map.outputDuration();
    const double at = std::min(o, std::max(g.px2out(x), 0.0));
    const bool drag = std::abs(x - startX_) > TimelineGestures::kClickSlop;
    if (drag && mode_ == Mode::scrub) {
        actions.onSeek(at, true);
    } else if (drag) {
        drag_.finish(true, actions.edit);
    } else {
        // Put back by the row as well: a drag that joined an edit already open (typing in a
        // field that kept the focus) is not undone by its own cancel.
        putBack(actions);
        drag_.finish(false, actions.edit);
        const Geometry back(state.segments, state.mapping, state.width, params_);
        if (std::optional<std::size_t> hit = back.hit(x, y)) {
            const Item item = state.segments[*hit];
            actions.setSelectedID(item.id);
            const double t = clickSource(item, back.srcAt(x));
            actions.onSeek(state.mapping.map.collapsedOutputTime(t), true);
        } else {
            actions.setSelectedID(std::nullopt);
            actions.onSeek(at, true);
        }
    }
    clear();
}

template <class Item>
void PillTrackGesture<Item>::abandon(const Actions& actions) {
    drag_.finish(true, actions.edit);
    clear();
}

template <class Item>
void PillTrackGesture<Item>::clear() {
    mode_ = Mode::none;
    snapshot_.reset();
    written_.reset();
    // A press whose release never came leaves its host's drag to the host.
    drag_ = {};
}

template class PillTrackGeometry<PillSpan>;
template class PillTrackGeometry<VoiceoverSegment>;
template class PillTrackGesture<PillSpan>;
template class PillTrackGesture<VoiceoverSegment>;

}  // namespace vm
