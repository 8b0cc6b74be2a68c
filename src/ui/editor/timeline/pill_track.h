#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/uuid.h"
#include "timeline/clip_map.h"
#include "timeline/timeline_layout.h"

namespace vm {

// The host's side of an edit drag, the same on every timeline row. `begin` comes before
// the drag's first write, once the pointer has left the click band; then a release past
// the band `commit`s (one undo step and one save) and a release within it `cancel`s (the
// host puts back exactly what the drag wrote, with neither). A click or a scrub calls none.
struct EditDragCallbacks {
    std::function<void()> begin;
    std::function<void()> commit;
    std::function<void()> cancel;
};

// Whether the edit drag of one press has begun, and how it ends. Plain C++.
class EditDrag {
  public:
    // Before each write of the drag: begins it the first time.
    void write(const EditDragCallbacks& host);
    // At the release: commits when released past the click band, otherwise cancels;
    // nothing when no write began the drag.
    void finish(bool pastBand, const EditDragCallbacks& host);

  private:
    bool begun_ = false;
};

// The part of a timed segment (zoom, scene, text, blur region) that a segment track reads
// and writes: its identity and its span in source seconds.
struct PillSpan {
    Uuid id;
    double start = 0;
    double end = 0;
};

// What one kind of pill track is. The first five members are what the segment tracks
// differ in: the one-lane height, the shortest item a drag leaves, the reach of the
// selected pill's trim edges, one fixed row instead of packed lanes, and a click seek held
// a little inside the item. The last three are the narration lane's: it shows an item
// whose output span exceeds `visibleOutput` seconds (0: by share of the duration, or by
// pill width on a single row), keeps its pills inside the track (their drawn edges are the
// trim edges) and lets the nearer edge win when both are in reach (the start on a tie;
// otherwise the start edge wins).
struct PillTrackParams {
    double baseTrackHeight = 46;  // one-lane height; the whole height of a single-row track
    double minDuration = 0.3;     // source seconds
    double edgeGrab = 15;         // points
    bool singleRow = false;
    bool clickInset = false;  // hold a click's seek min(0.35 s, half the length) inside
    double visibleOutput = 0;
    bool keepInside = false;
    bool nearerEdge = false;
};

// Where a pill track puts its items for one width: the conversions between points and
// time, which items are visible, their lanes and pills, and which pill lies under a point.
// Items are in source seconds; the track draws on the output axis through the clip map,
// with D = max(output length, 0.1) (not a number: 0.1) for every conversion. Pills are at
// least 10 points wide. Where pills of one lane overlap, the earliest item in the list
// takes a press, on every row. `Item` has `id`, `start` and `end`; the items and the
// mapping must outlive the geometry. Pure values; main thread.
template <class Item>
class PillTrackGeometry {
  public:
    static constexpr double kMinPillWidth = 10;

    struct Pill {
        std::size_t index = 0;  // into the items
        int lane = 0;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double right() const { return x + width; }
    };

    PillTrackGeometry(const std::vector<Item>& items, const TimelineMapping& mapping, double width,
                      const PillTrackParams& params);

    double x(double source) const;       // source seconds to points from the left edge
    double px2out(double points) const;  // points to output seconds
    double srcAt(double points) const;   // points to source seconds, held within 0…D
    double drawDuration() const { return d_; }
    double width() const { return width_; }
    const TimelineLaneLayout& layout() const { return lanes_; }
    double trackHeight() const;
    double laneHeight() const;
    int laneCount() const { return singleRow() ? 1 : lanes_.count; }
    int laneAt(double y) const { return singleRow() ? 0 : lanes_.laneIndex(y); }
    bool visible(const Item& item) const;
    // The lane of a visible item; none for one that is not drawn.
    std::optional<int> lane(const Item& item) const;
    // The pill of item `index`; none for one that is not drawn.
    std::optional<Pill> pill(std::size_t index) const;
    // The pills of the visible items in list order (later ones lie over earlier ones).
    const std::vector<Pill>& pills() const { return pills_; }
    // The first item in list order whose pill spans (px, py) in its lane, both ends
    // included; a single-row track ignores py.
    std::optional<std::size_t> hit(double px, double py) const;
    // The trim edges of item `index`'s pill, in points.
    std::pair<double, double> edges(const Pill& pill) const;
    // The playhead's left edge: clamp(time, 0, D) / D × W − 1.25.
    double playheadX(double time) const;

  private:
    bool singleRow() const { return params_.singleRow; }

    const std::vector<Item>& items_;
    const ClipMap& map_;
    double width_ = 0;
    double d_ = 0.1;
    PillTrackParams params_;
    TimelineLaneLayout lanes_;
    std::vector<Pill> pills_;
};

// The one pointer gesture of every pill track, without widgets. A press within `edgeGrab`
// points of an edge of the selected pill (in its lane) trims that edge; a press on another
// pill moves it; a press on empty track scrubs. Nothing changes until the pointer leaves a
// band of 3 points to either side of the press; then every edit step selects the item and
// writes the times the row's rule (`place`) computes from the item as it was at the press
// and the whole translation. A scrub clears the selection, seeks imprecisely while moving
// and precisely at its release.
//
// An edit drag ends as on every row (EditDrag): released more than 3 points from its
// press, it is one undo step and one save; released within 3 points, it is a click: the
// item is written back as it was at the press and the host cancels the drag, so it is
// exactly where it was, with no undo step and no save; then the pill under the release is
// selected (or the selection cleared) and the playhead seeks there (the row's
// `clickSource` holds the time inside the item).
//
// Plain C++ on the main thread; the row hands it its current state at every event.
template <class Item>
class PillTrackGesture {
  public:
    using Geometry = PillTrackGeometry<Item>;
    struct State {
        const std::vector<Item>& segments;
        std::optional<Uuid> selectedID;
        const TimelineMapping& mapping;
        double currentTime = 0;  // playhead, output seconds
        double width = 0;        // points
    };
    struct Actions {
        // Writes the times of the first item with the identity of the one handed over.
        std::function<void(const Item&)> setTimes;
        std::function<void(const std::optional<Uuid>&)> setSelectedID;
        std::function<void(double time, bool precise)> onSeek;
        EditDragCallbacks edit;
    };
    enum class Mode { none, move, resizeStart, resizeEnd, scrub };

    explicit PillTrackGesture(PillTrackParams params) : params_(params) {}
    virtual ~PillTrackGesture() = default;

    void press(double x, double y, const State& state);
    void move(double x, const State& state, const Actions& actions);
    void release(double x, double y, const State& state, const Actions& actions);
    // The row stopped taking input mid-press: an edit drag under way ends as it stands (one
    // undo step and one save), and the rest of the press changes nothing.
    void abandon(const Actions& actions);

    Mode mode() const { return mode_; }
    bool isActive() const { return mode_ != Mode::none; }
    const PillTrackParams& params() const { return params_; }

  protected:
    // The item `from` (as it was at the press) after a drag of `dx` points in an edit
    // mode; none refuses the step, and the item stays where the last step put it.
    virtual std::optional<Item> place(const Item& from, Mode mode, double dx, const Geometry& g,
                                      const State& state) const = 0;
    // Where a click at source time `t` on `item` seeks, in source seconds.
    virtual double clickSource(const Item& item, double t) const = 0;

  private:
    void edit(double dx, const State& state, const Actions& actions);
    void putBack(const Actions& actions);
    void clear();

    PillTrackParams params_;
    Mode mode_ = Mode::none;
    double startX_ = 0;
    std::optional<Item> snapshot_;  // the item as it was at the press
    std::optional<Item> written_;   // the item as the last step wrote it
    EditDrag drag_;
};

}  // namespace vm
