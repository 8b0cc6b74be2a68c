#pragma once

#include <vector>

#include "models/edit_segments.h"

namespace vm {

// How much of the screen and of the webcam a frame shows, each weight 0 ... 1.
struct LayoutState {
    double screen = 1;     // how much of the screen picture is shown
    double camera = 1;     // how much of the webcam is shown
    double fullFrame = 0;  // how far the webcam has grown from its bubble to the full frame
    bool operator==(const LayoutState&) const = default;

    // The weights of one scene: both (1, 1, 0), cameraOnly (0, 1, 1), screenOnly (1, 0, 0).
    static LayoutState of(CameraLayout mode);
};

// The scenes over the whole recording in source seconds: the scene segments cut into a
// covering sequence of intervals, the uncovered time showing the default scene, and changes
// of scene cross-faded over the transition time centred on each boundary (smootherstep).
//
// Immutable after construction: state(at) may be called from any number of threads at once.
class LayoutTimeline {
  public:
    // Segments in any order; those not longer than 0.05 s are ignored, overlapping ones are
    // cut where the earlier one ends, and all are clipped to the duration (at least 0.1 s).
    // The default scene is `both` with the webcam on, `screenOnly` without. The transition
    // is kept within 0.05 ... 2 s (NaN gives 2). Never fails.
    LayoutTimeline(const std::vector<LayoutSegment>& segments, double duration, bool hasCamera,
                   double transition);

    // The blend weights at a source time; a time before 0 (or NaN) lies in the first interval,
    // one after the duration in the last. Logarithmic in the number of intervals; allocates
    // nothing.
    LayoutState state(double sourceTime) const;

    struct Interval {
        double start = 0;
        double end = 0;
        CameraLayout mode = CameraLayout::both;
        bool operator==(const Interval&) const = default;
    };
    // The covering intervals in ascending order; gaps of 0.01 s or less may lie between them.
    const std::vector<Interval>& intervals() const { return intervals_; }

  private:
    std::size_t intervalAt(double t) const;

    std::vector<Interval> intervals_;
    CameraLayout defaultMode_;
    double transition_;
};

}  // namespace vm
