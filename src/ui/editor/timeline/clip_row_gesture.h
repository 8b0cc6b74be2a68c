#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "models/kept_range.h"
#include "timeline/clip_map.h"
#include "ui/editor/timeline/pill_track.h"

namespace vm {

// The one pointer gesture of the clip row, without widgets: a press within `edgeGrab`
// points of the selected clip's start or end edge trims that edge; any other press scrubs
// the playhead; a gesture that never leaves the click band selects the clip under the
// pointer and seeks there.
//
// A trim works in source seconds at the scale of the clip's block at the press, starts
// from the clip as it was then at every step, snaps to its limit and then to the playhead
// within 8 points, and never crosses a neighbour or an end of the recording (the limit
// wins over `minDuration`). Its steps select the clip. It ends like an edit drag on every
// row (EditDrag): released more than 3 points from the press it is one undo step and one
// save; released within them it is a click: the clip's edges are written back as they were
// at the press and the host cancels the drag, so the clips are exactly as they were, with
// neither.
//
// Plain C++ on the main thread; the row hands it its current state at every event.
class ClipRowGesture {
  public:
    struct Params {
        double minDuration = 0.3;  // source seconds a trim leaves where the neighbours allow
        double edgeGrab = 15;      // reach of the trim handles, points
    };
    // What the row shows at the moment of an event.
    struct State {
        const std::vector<KeptRange>& clips;  // any order, source seconds
        std::optional<Uuid> selectedID;
        const TimelineMapping& mapping;
        double currentTime = 0;  // playhead, output seconds
        double width = 0;        // the row's width, points
    };
    // The writes of the row's bindings and the host's callbacks.
    struct Actions {
        // New edges (source seconds) of the clip `id`.
        std::function<void(const Uuid& id, double start, double end)> setClipRange;
        std::function<void(const std::optional<Uuid>&)> setSelectedID;
        std::function<void(double time, bool precise)> onSeek;
        EditDragCallbacks edit;
    };
    enum class Mode { none, resizeStart, resizeEnd, scrub };

    explicit ClipRowGesture(Params params) : params_(params) {}

    void press(double x, const State& state);
    void move(double x, const State& state, const Actions& actions);
    void release(double x, const State& state, const Actions& actions);

    Mode mode() const { return mode_; }

    // The output time under x: min(D, max(x / max(W, 1) × D, 0)), D = max(output length, 0.1).
    static double timeAt(double x, const State& state);

  private:
    void trim(double dx, const State& state, const Actions& actions);
    void putBack(const Actions& actions);

    Params params_;
    Mode mode_ = Mode::none;
    double startX_ = 0;
    std::optional<KeptRange> snapshot_;  // the trimmed clip as it was at the press
    bool written_ = false;               // whether a step wrote the clip's edges
    EditDrag drag_;
    double srcPerPx_ = 0;
    double playheadSrc_ = 0;
};

}  // namespace vm
