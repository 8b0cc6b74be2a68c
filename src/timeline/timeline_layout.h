#pragma once

#include <map>
#include <vector>

#include "base/uuid.h"
#include "models/kept_range.h"

namespace vm {

// Geometry shared by the rows under the editor's preview: where the kept clips sit along a
// row (the clip row and the audio row), and how the items of a multi-lane track (zooms,
// texts, blur regions, narration) are packed into lanes and how high those lanes are.
//
// Pure values, no state between calls, no drawing. Positions are points from the row's
// left (x) or top (y) edge; times are seconds on the output axis (after cuts and speeds).
// Any thread; the tracks call these on the main thread during every layout pass.

// What every editable row counts as a click and how far it snaps: a gesture whose pointer
// never leaves a band of kClickSlop points to either side of its press is a click; a
// dragged edge snaps to a target closer than kSnapDistance points.
namespace TimelineGestures {
constexpr double kClickSlop = 3;
constexpr double kSnapDistance = 8;
}  // namespace TimelineGestures

// One kept clip as placed on a row; identified by its clip's `id`.
struct TimelineBlock {
    KeptRange clip;          // the clip, copied whole
    double x = 0;            // left edge, points
    double width = 0;        // points
    double outputStart = 0;  // output seconds at which the clip begins
    bool isFirst = false;    // first in start order
    bool isLast = false;     // last in start order

    const Uuid& id() const { return clip.id; }
    double right() const { return x + width; }
    bool operator==(const TimelineBlock&) const = default;
};

namespace TimelineLayout {

// The clips laid end to end in output time, in start order (a stable sort: equal starts
// keep their input order). With d = max(outputDuration, 0.1) (not a number: 0.1) and T
// the running output start from 0, clip k gets x = T / d × width and width = L / s / d ×
// width, where L = max(end − start, 0) (not a number: 0) and s its effective speed
// (absent 1, clamped to 0.25…4, not a number 4); T then grows by L / s. Gaps between the
// clips in source time leave no gap between blocks, and blocks are not cut to the row:
// a short outputDuration lets the last ones reach past `width`. No clips, no blocks.
std::vector<TimelineBlock> blocks(const std::vector<KeptRange>& clips, double outputDuration,
                                  double width);

}  // namespace TimelineLayout

namespace TimelineLanes {

// One item to pack: the identity of the segment it stands for and its output-time span.
struct Item {
    Uuid id;
    double start = 0;
    double end = 0;
};

struct Assignment {
    std::map<Uuid, int> lanes;  // lane of each item; 0 is the top lane
    int count = 1;              // lanes opened, at least 1
};

// First-fit packing. The items are sorted stably by start, then by end; each takes the
// lowest lane whose latest end E satisfies start ≥ E + gap (an item starting exactly
// `gap` after it shares the lane), and that lane's end becomes max(E, end); when none
// fits, a new lane opens. An identity that occurs twice keeps the lane of its later
// occurrence in sorted order (both occupy their lanes). No items: no lanes, count 1.
Assignment assign(const std::vector<Item>& items, double gap);

}  // namespace TimelineLanes

// The lanes of one multi-lane track. Lanes are stacked down from the top edge: 4 points
// above the first, 3 between neighbours, 4 below the last; lane i's top is at
// laneTop(i) = 4 + i × (laneHeight + 3), so trackHeight = count × laneHeight + 8 +
// 3 × (count − 1).
struct TimelineLaneLayout {
    static constexpr double kEdgeInset = 4;    // above the first and below the last lane
    static constexpr double kLaneSpacing = 3;  // between neighbouring lanes

    std::map<Uuid, int> lanes;  // an item without an entry is not drawn
    int count = 1;
    double laneHeight = 0;
    double trackHeight = 0;

    // Packs `items` with a gap of 1.2 % of `outputDuration` (as passed, no floor). With n
    // lanes: laneHeight = max(min((124 − 3(n − 1)) / n, cap), 16), cap being
    // singleLaneTrackHeight − 8 for one lane and 26 for more. So one lane is as high as
    // the base (for bases of 24 to 132), two to four lanes are 26 points high, and from
    // five on they share 124 points down to 16 each.
    TimelineLaneLayout(const std::vector<TimelineLanes::Item>& items, double outputDuration,
                       double singleLaneTrackHeight);

    // The lane under y (points from the track's top): (y − 4) / max(laneHeight + 3, 1)
    // truncated toward zero and clamped to 0…count − 1; the gap under a lane belongs to it.
    // A y that is not a number gives lane 0.
    int laneIndex(double y) const;
    double laneTop(int lane) const { return kEdgeInset + lane * (laneHeight + kLaneSpacing); }
};

}  // namespace vm
