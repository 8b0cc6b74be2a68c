#include "timeline/timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace vm {

std::vector<TimelineBlock> TimelineLayout::blocks(const std::vector<KeptRange>& clips,
                                                  double outputDuration, double width) {
    std::vector<KeptRange> sorted = clips;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    const double d = std::isnan(outputDuration) ? 0.1 : std::max(outputDuration, 0.1);
    std::vector<TimelineBlock> out;
    out.reserve(sorted.size());
    double running = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const KeptRange& clip = sorted[k];
        // length() is max(end − start, 0); a bound that is not a number gives NaN there.
        double length = clip.length();
        if (std::isnan(length))
            length = 0;
        double outputLength = length / clip.effectiveSpeed();
        out.push_back({clip, running / d * width, outputLength / d * width, running, k == 0,
                       k + 1 == sorted.size()});
        running += outputLength;
    }
    return out;
}

TimelineLanes::Assignment TimelineLanes::assign(const std::vector<Item>& items, double gap) {
    std::vector<Item> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end < b.end;
    });
    Assignment out;
    std::vector<double> laneEnds;
    for (const Item& item : sorted) {
        std::size_t lane = 0;
        while (lane < laneEnds.size() && !(item.start >= laneEnds[lane] + gap))
            ++lane;
        if (lane == laneEnds.size()) {
            laneEnds.push_back(item.end);
        } else {
            laneEnds[lane] = std::max(laneEnds[lane], item.end);
        }
        out.lanes[item.id] = static_cast<int>(lane);
    }
    out.count = std::max<int>(1, static_cast<int>(laneEnds.size()));
    return out;
}

TimelineLaneLayout::TimelineLaneLayout(const std::vector<TimelineLanes::Item>& items,
                                       double outputDuration, double singleLaneTrackHeight) {
    TimelineLanes::Assignment assignment = TimelineLanes::assign(items, outputDuration * 0.012);
    lanes = std::move(assignment.lanes);
    count = std::max(assignment.count, 1);
    const double n = count;
    const double cap = count == 1 ? singleLaneTrackHeight - 8 : 26;
    laneHeight = std::max(std::min((124 - kLaneSpacing * (n - 1)) / n, cap), 16.0);
    trackHeight = n * laneHeight + 2 * kEdgeInset + kLaneSpacing * (n - 1);
}

int TimelineLaneLayout::laneIndex(double y) const {
    double q = (y - kEdgeInset) / std::max(laneHeight + kLaneSpacing, 1.0);
    if (std::isnan(q))
        return 0;
    q = std::clamp(std::trunc(q), 0.0, static_cast<double>(count - 1));
    return static_cast<int>(q);
}

}  // namespace vm
