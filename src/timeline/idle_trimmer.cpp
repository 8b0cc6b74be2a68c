#include "timeline/idle_trimmer.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kMergeGap = 0.05;
constexpr double kMinRange = 0.1;

// Pointer movement counts once it has gone further than the threshold from the last
// position that counted, so slow creeping adds up.
void addPointerActivity(const EventsFile& events, std::vector<double>& times) {
    if (events.samples.empty())
        return;
    const double threshold = std::max(0.004 * static_cast<double>(events.meta.pixelWidth), 3.0);
    double refX = events.samples.front().x;
    double refY = events.samples.front().y;
    for (const auto& sample : events.samples) {
        if (std::hypot(sample.x - refX, sample.y - refY) > threshold) {
            times.push_back(sample.t);
            refX = sample.x;
            refY = sample.y;
        }
    }
}

std::vector<double> activityTimes(const EventsFile& events) {
    std::vector<double> times;
    addPointerActivity(events, times);
    for (const auto& click : events.clicks)
        times.push_back(click.t);
    if (events.keystrokes) {
        for (const auto& key : *events.keystrokes)
            times.push_back(key.t);
    }
    // A damaged log may hold times that are not numbers; they say nothing about activity and
    // would break the ordering.
    std::erase_if(times, [](double t) { return std::isnan(t); });
    std::sort(times.begin(), times.end());
    return times;
}

std::vector<KeptRange> splitAtPauses(const std::vector<double>& times, double minPause,
                                     double padding, double duration) {
    std::vector<KeptRange> ranges;
    double start = std::max(times.front() - padding, 0.0);
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i] - times[i - 1] > minPause) {
            ranges.push_back(
                {Uuid::random(), start, std::min(times[i - 1] + padding, duration), {}});
            start = std::max(times[i] - padding, 0.0);
        }
    }
    ranges.push_back({Uuid::random(), start, std::min(times.back() + padding, duration), {}});
    return ranges;
}

std::vector<KeptRange> mergeClose(std::vector<KeptRange> ranges) {
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    std::vector<KeptRange> merged;
    for (auto& range : ranges) {
        if (!merged.empty() && range.start <= merged.back().end + kMergeGap) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(std::move(range));
        }
    }
    return merged;
}

}  // namespace

namespace IdleTrimmer {

std::vector<KeptRange> activeRanges(const EventsFile& events, double minPause, double padding) {
    const double duration =
        std::isnan(events.meta.duration) ? 0.1 : std::max(events.meta.duration, 0.1);
    const auto times = activityTimes(events);
    if (times.empty())
        return {{Uuid::random(), 0, duration, {}}};
    auto ranges = mergeClose(splitAtPauses(times, minPause, padding, duration));
    std::erase_if(ranges, [](const KeptRange& r) { return !(r.end - r.start > kMinRange); });
    return ranges;
}

}  // namespace IdleTrimmer

}  // namespace vm
