#include "timeline/silence_detector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <optional>

#include "timeline/clip_map.h"

namespace vm {

namespace {

// Gaps and overhangs shorter than this keep a clip's edge instead of cutting a sliver.
constexpr double kEdgeSnap = 0.15;
// Voiced pieces of this length or less are noise, not speech.
constexpr double kMinVoiced = 0.06;
constexpr double kClipOverlap = 0.001;

std::string shortest(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

long filterRadius(double hopsPerSecond) {
    double radius = std::round(0.05 * hopsPerSecond);
    return radius >= 1 ? static_cast<long>(std::min(radius, 1e9)) : 1;
}

std::vector<SilenceSpan> voicedRuns(const std::vector<float>& filtered, float threshold,
                                    double hopsPerSecond, double duration) {
    std::vector<SilenceSpan> runs;
    const double hop = 1 / hopsPerSecond;
    std::optional<std::size_t> runStart;
    for (std::size_t i = 0; i <= filtered.size(); ++i) {
        bool voiced = i < filtered.size() && filtered[i] > threshold;
        if (voiced && !runStart)
            runStart = i;
        if (voiced || !runStart)
            continue;
        double end = i == filtered.size() ? duration : static_cast<double>(i) * hop;
        runs.push_back({static_cast<double>(*runStart) * hop, end});
        runStart.reset();
    }
    return runs;
}

std::vector<SilenceSpan> closeShortGaps(const std::vector<SilenceSpan>& spans, double minSilence) {
    std::vector<SilenceSpan> out;
    for (const auto& span : spans) {
        if (!out.empty() && minSilence > span.start - out.back().end) {
            out.back().end = std::max(out.back().end, span.end);
        } else {
            out.push_back(span);
        }
    }
    return out;
}

std::vector<SilenceSpan> padAndMerge(const std::vector<SilenceSpan>& spans, double padding,
                                     double duration) {
    std::vector<SilenceSpan> out;
    for (const auto& span : spans) {
        SilenceSpan padded{std::max(span.start - padding, 0.0),
                           std::min(span.end + padding, duration)};
        if (!out.empty() && padded.start - out.back().end <= kEdgeSnap) {
            out.back().end = std::max(out.back().end, padded.end);
        } else {
            out.push_back(padded);
        }
    }
    return out;
}

std::vector<KeptRange> clipsByMapRule(const std::vector<KeptRange>& clips) {
    std::vector<KeptRange> out;
    for (const auto& clip : clips) {
        if (clip.end > clip.start + kClipOverlap)
            out.push_back(clip);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    return out;
}

double outputDuration(const std::vector<KeptRange>& ranges, double sourceDuration) {
    return ranges.empty() ? 0 : ClipMap(ranges, sourceDuration).outputDuration();
}

// Cuts one clip down to the voiced spans inside it, appending its kept ranges and its cuts.
// `voiced` is sorted and separated, so its ends ascend and a binary search finds the first
// span that can reach the clip.
void cutClip(const KeptRange& clip, const std::vector<SilenceSpan>& voiced, SilencePlan& plan) {
    auto first = std::partition_point(voiced.begin(), voiced.end(), [&](const SilenceSpan& span) {
        return !(span.end - clip.start > kClipOverlap);
    });
    double cursor = clip.start;
    std::optional<std::size_t> lastKept;
    auto addRange = [&](double start, double end) {
        plan.keep.push_back({Uuid::random(), start, end, clip.speed});
        lastKept = plan.keep.size() - 1;
    };
    for (auto it = first; it != voiced.end() && clip.end - it->start > kClipOverlap; ++it) {
        double s = std::max(it->start, clip.start);
        double e = std::min(it->end, clip.end);
        if (!(e - s > kMinVoiced))
            continue;
        if (s - cursor < kEdgeSnap)
            s = cursor;
        if (s <= cursor && lastKept) {
            plan.keep[*lastKept].end = e;
        } else if (s <= cursor) {
            addRange(s, e);
        } else {
            plan.cuts.push_back({cursor, s});
            addRange(s, e);
        }
        cursor = e;
    }
    double tail = clip.end - cursor;
    if (tail > kEdgeSnap || (tail > 0 && !lastKept)) {
        plan.cuts.push_back({cursor, clip.end});
    } else if (tail > 0) {
        plan.keep[*lastKept].end = clip.end;
    }
}

}  // namespace

std::string SilenceSpan::id() const {
    return shortest(start) + "-" + shortest(end);
}

namespace SilenceDetector {

std::vector<float> maxFiltered(const std::vector<float>& values, long radius) {
    if (radius <= 0 || values.size() < 2)
        return values;
    const auto n = static_cast<long>(values.size());
    radius = std::min(radius, n);
    std::vector<float> out(values.size());
    // Indices whose values descend from front to back: the front is the window's maximum.
    std::deque<long> window;
    long next = 0;
    for (long i = 0; i < n; ++i) {
        for (; next < n && next <= i + radius; ++next) {
            while (!window.empty() && !(values[window.back()] > values[next]))
                window.pop_back();
            window.push_back(next);
        }
        while (window.front() < i - radius)
            window.pop_front();
        out[i] = values[window.front()];
    }
    return out;
}

std::vector<SilenceSpan> voicedSpans(const AudioEnvelope& envelope, const SilenceOptions& options) {
    const double duration = envelope.duration;
    if (envelope.rmsDB.empty() || !(duration > 0))
        return {};
    auto filtered = maxFiltered(envelope.rmsDB, filterRadius(envelope.hopsPerSecond));
    auto spans = voicedRuns(filtered, static_cast<float>(options.thresholdDB),
                            envelope.hopsPerSecond, duration);
    spans = padAndMerge(closeShortGaps(spans, options.minSilence), options.padding, duration);
    std::erase_if(spans,
                  [](const SilenceSpan& span) { return !(span.end - span.start > kMinVoiced); });
    return spans;
}

SilencePlan plan(const std::vector<KeptRange>& clips, double sourceDuration,
                 const AudioEnvelope& envelope, const SilenceOptions& options) {
    const auto voiced = voicedSpans(envelope, options);
    const auto kept = clipsByMapRule(clips);
    SilencePlan plan;
    plan.currentDuration = outputDuration(kept, sourceDuration);
    for (const auto& clip : kept) {
        if (voiced.empty()) {
            plan.cuts.push_back({clip.start, clip.end});
        } else {
            cutClip(clip, voiced, plan);
        }
    }
    std::stable_sort(plan.keep.begin(), plan.keep.end(),
                     [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
    plan.resultDuration = outputDuration(plan.keep, sourceDuration);
    return plan;
}

}  // namespace SilenceDetector

}  // namespace vm
