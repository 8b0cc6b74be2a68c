#pragma once

// Working records of the camera path's construction: the zooms placed in output time, their
// groups, and the choice of the zoom that steers the camera at each frame. Used only while a
// CameraTimeline is built, on the thread that builds it.

#include <optional>
#include <string>
#include <vector>

#include "models/edit_segments.h"
#include "models/kept_range.h"
#include "timeline/camera_motion.h"
#include "timeline/clip_map.h"

namespace vm::camera_path {

// Maps source time to output time over the kept ranges (identity without them) and knows how
// early a zoom may begin: never before the contiguous kept stretch holding its start.
class OutputClock {
  public:
    // `duration` is the recording's length, used for a map whose ranges all fall away.
    OutputClock(const std::optional<std::vector<KeptRange>>& keptRanges, double duration);

    double output(double source) const { return map_ ? map_->collapsedOutputTime(source) : source; }
    // Output time at which a zoom starting at `source` may begin at the earliest; minus
    // infinity without kept ranges. Logarithmic in the number of ranges.
    double earliestStart(double source) const;

  private:
    std::optional<ClipMap> map_;
    std::vector<double> stretchStarts_;  // start of the contiguous stretch holding range i
    std::vector<double> endsSoFar_;      // largest end among ranges 0 ... i
};

// One zoom placed in output time; `start` already moved earlier by the lead time. `segment`
// points into the list given to makeMembers, which must outlive the member.
struct Member {
    std::size_t index = 0;
    const ZoomSegment* segment = nullptr;
    std::string idText;
    double start = 0;
    double end = 0;
};

// Zooms close enough in output time to keep the camera zoomed between them; its members are
// members[first] ... members[first + count - 1].
struct Group {
    double start = 0;
    double end = 0;
    std::size_t first = 0;
    std::size_t count = 0;
};

// The usable zooms (end > start, scale > 1.001, not inside a cut) in the order start, end,
// scale, identifier text, placed in output time.
std::vector<Member> makeMembers(const std::vector<ZoomSegment>& segments, const OutputClock& clock,
                                const CameraMotion& motion);

// Walks the members in order; one that begins less than `groupGap` after the last group ends
// (or overlaps it) joins that group.
std::vector<Group> makeGroups(const std::vector<Member>& members, double groupGap);

// Picks the zoom that steers the camera inside one group. Output time only grows, so members
// enter the covering set once (start < out) and leave it for good (end < out); heaps with
// lazy removal keep each frame's choice logarithmic instead of a scan over the whole group.
class MemberChooser {
  public:
    // `members` must outlive the chooser.
    explicit MemberChooser(const std::vector<Member>& members) : members_(members) {}

    struct Choice {
        const Member* member;
        double scale;  // the target scale
    };

    void enterGroup(const Group& group);

    // Among the members covering `out`, the latest by (start, end, scale, identifier) with the
    // largest covering scale; in a pause, the one that ended last (by end, start, identifier);
    // otherwise the group's first. `out` lies inside the group and never decreases between
    // calls for one group. Ties keep the member met first.
    Choice choose(double out);

  private:
    void admit(double out);
    void dropEnded(std::vector<std::size_t>& heap, bool byScale, double out);

    const std::vector<Member>& members_;
    Group group_;
    std::vector<std::size_t> byStart_;
    std::vector<std::size_t> byEnd_;
    std::size_t nextStart_ = 0;
    std::size_t nextEnd_ = 0;
    std::vector<std::size_t> covering_;
    std::vector<std::size_t> byScale_;
    std::optional<std::size_t> lastEnded_;
};

}  // namespace vm::camera_path
