#include "timeline/clip_map.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

constexpr double kShortestRange = 0.001;
constexpr double kShortestFallback = 0.1;

std::vector<KeptRange> keptInStartOrder(std::vector<KeptRange> ranges, double fullDuration) {
    std::erase_if(ranges, [](const KeptRange& r) { return !(r.end > r.start + kShortestRange); });
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    if (ranges.empty()) {
        // std::max would pass a NaN duration through; the comparison here does not.
        double end = fullDuration > kShortestFallback ? fullDuration : kShortestFallback;
        ranges.push_back({Uuid::random(), 0, end, std::nullopt});
    }
    return ranges;
}

}  // namespace

ClipMap::ClipMap(std::vector<KeptRange> ranges, double fullDuration)
    : ranges_(keptInStartOrder(std::move(ranges), fullDuration)) {
    offsets_.reserve(ranges_.size());
    outputEnds_.reserve(ranges_.size());
    double sum = 0;
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        offsets_.push_back(sum);
        sum += ranges_[i].outputLength();
        outputEnds_.push_back(sum);
        if (i > 0 && ranges_[i].start < ranges_[i - 1].end)
            disjoint_ = false;
    }
    outputDuration_ = sum;
}

std::size_t ClipMap::firstRangeStartingAfter(double t) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), t,
                               [](double time, const KeptRange& r) { return time < r.start; });
    return static_cast<std::size_t>(it - ranges_.begin());
}

double ClipMap::outputTimeIn(std::size_t index, double source) const {
    const KeptRange& range = ranges_[index];
    return offsets_[index] + (source - range.start) / range.effectiveSpeed();
}

std::optional<double> ClipMap::outputTime(double source) const {
    if (!disjoint_) {
        for (std::size_t i = 0; i < ranges_.size(); ++i) {
            if (ranges_[i].start <= source && source <= ranges_[i].end) {
                return outputTimeIn(i, source);
            }
        }
        return std::nullopt;
    }
    std::size_t k = firstRangeStartingAfter(source);
    if (k == 0)
        return std::nullopt;
    std::size_t j = k - 1;
    // Where two ranges touch, the moment they share belongs to the earlier one.
    if (k >= 2 && source == ranges_[j].start && source <= ranges_[j - 1].end)
        --j;
    // Written so that a source time that is not a number is in no range.
    if (!(source <= ranges_[j].end))
        return std::nullopt;
    return outputTimeIn(j, source);
}

double ClipMap::collapsedOutputTime(double source) const {
    if (auto output = outputTime(source))
        return *output;
    // Offsets are running sums of output lengths, so the output start of the next range
    // is the same value for overlapping maps as for disjoint ones.
    std::size_t k = firstRangeStartingAfter(source);
    return k < ranges_.size() ? offsets_[k] : outputDuration_;
}

double ClipMap::sourceTime(double output) const {
    double t = std::isnan(output) ? 0 : std::max(std::min(output, outputDuration_), 0.0);
    // Output ends never decrease, so the first range whose output end reaches t is a
    // lower bound; the earlier range wins at a junction.
    auto it = std::lower_bound(outputEnds_.begin(), outputEnds_.end(), t);
    std::size_t i = it == outputEnds_.end() ? ranges_.size() - 1
                                            : static_cast<std::size_t>(it - outputEnds_.begin());
    return ranges_[i].start + (t - offsets_[i]) * ranges_[i].effectiveSpeed();
}

}  // namespace vm
