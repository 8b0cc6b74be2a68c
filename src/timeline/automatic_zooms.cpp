// The zooms the system proposes from the event log alone: one per cluster of clicks and one
// per circling gesture of the pointer.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "timeline/camera_timeline.h"

namespace vm {

namespace {

// 0.925 of a full turn (333 degrees).
constexpr double kCircleTurn = 5.811946409141117;
constexpr double kMaxGestureSeconds = 1.8;
// The samples a gesture of kMaxGestureSeconds holds at the tracker's 120 a second, with a
// quarter to spare for its timer's jitter. A window also spans no more points than these
// leave after thinning: a recorded track meets the time bound first, while a log that
// crowds its samples into one instant would otherwise let every window fit, and the search
// grow with the cube of its points.
constexpr std::size_t kMaxGestureSamples = 270;
constexpr std::size_t kTargetPoints = 3000;
// Thinning a long track to about 3000 points keeps the search cheap, but alone it spreads
// the points of a long recording so far apart that circles are missed: start points lie 6
// points apart and a window may span only 1.8 s, so at 120 samples a second a circle of
// 1.5 s is found only by chance from about 2 minutes on, and from about 11 minutes on no
// window of 9 points fits into 1.8 s at all. The stride is therefore also held small enough
// that the kept points stay at most this far apart on average (start points 0.3 s apart).
constexpr double kMaxPointSpacing = 0.05;
constexpr double kCircleHold = 1.6;
constexpr double kCircleScale = 2.2;

struct WindowMeasures {
    double total = 0;  // signed sum of the turning angles, radians
    double cx = 0;
    double cy = 0;
    double avgR = 0;
    double closure = 0;
};

std::size_t thinningStride(const std::vector<MouseSample>& samples) {
    const std::size_t n = samples.size();
    if (n <= kTargetPoints)
        return 1;
    std::size_t stride = n / kTargetPoints + 1;
    const double interval = (samples.back().t - samples.front().t) / static_cast<double>(n - 1);
    if (interval > 0) {
        const double cap = std::floor(kMaxPointSpacing / interval + 1e-9);
        if (cap < static_cast<double>(stride))
            stride = std::max<std::size_t>(1, static_cast<std::size_t>(cap));
    }
    return stride;
}

std::vector<MouseSample> thinned(const std::vector<MouseSample>& samples, std::size_t stride) {
    std::vector<MouseSample> points;
    points.reserve(samples.size() / stride + 1);
    for (std::size_t i = 0; i < samples.size(); i += stride)
        points.push_back(samples[i]);
    return points;
}

WindowMeasures evaluate(const std::vector<MouseSample>& points, std::size_t a, std::size_t b,
                        CameraTimeline::CircleSearchWork* work) {
    if (work) {
        ++work->windows;
        work->points += b - a + 1;
    }
    const auto m = static_cast<double>(b - a + 1);
    WindowMeasures w;
    for (std::size_t k = a; k <= b; ++k) {
        w.cx += points[k].x;
        w.cy += points[k].y;
    }
    w.cx /= m;
    w.cy /= m;
    double previous = 0;
    double radii = 0;
    for (std::size_t k = a; k <= b; ++k) {
        const double theta = std::atan2(points[k].y - w.cy, points[k].x - w.cx);
        if (k > a) {
            double turn = theta - previous;
            while (turn > std::numbers::pi)
                turn -= 2 * std::numbers::pi;
            while (turn < -std::numbers::pi)
                turn += 2 * std::numbers::pi;
            w.total += turn;
        }
        previous = theta;
        radii += std::hypot(points[k].x - w.cx, points[k].y - w.cy);
    }
    w.avgR = radii / m;
    w.closure = std::hypot(points[b].x - points[a].x, points[b].y - points[a].y);
    return w;
}

double recordingLength(const EventsFile& events) {
    return std::isnan(events.meta.duration) ? 0.1 : std::max(events.meta.duration, 0.1);
}

// Whether some circle zoom overlaps [start, end). `starts` ascend and `endsSoFar[i]` is the
// largest end among circles 0 ... i, so the circles beginning before `end` are a prefix.
bool overlapsAny(const ZoomSegment& zoom, const std::vector<double>& starts,
                 const std::vector<double>& endsSoFar) {
    auto prefix = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), zoom.end) - starts.begin());
    return prefix > 0 && endsSoFar[prefix - 1] > zoom.start;
}

}  // namespace

std::vector<ZoomSegment> CameraTimeline::autoSegments(const EventsFile& events,
                                                      const ZoomSettings& settings) {
    if (!settings.enabled)
        return {};
    std::vector<double> times;
    for (const auto& click : events.clicks) {
        if (!std::isnan(click.t))
            times.push_back(click.t);
    }
    if (times.empty())
        return {};
    std::stable_sort(times.begin(), times.end(), [](double a, double b) { return a < b; });
    const double d = recordingLength(events);
    std::vector<ZoomSegment> zooms;
    auto close = [&](double first, double last) {
        zooms.push_back({Uuid::random(),
                         std::max(first - settings.leadIn, 0.0),
                         std::min(last + settings.holdAfter, d),
                         settings.maxZoom,
                         {},
                         {}});
    };
    double first = times.front();
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (!(times[i] - times[i - 1] < settings.clusterGap)) {
            close(first, times[i - 1]);
            first = times[i];
        }
    }
    close(first, times.back());
    return zooms;
}

std::vector<ZoomSegment> CameraTimeline::detectCircleZooms(const EventsFile& events,
                                                           double holdAfter, double scale,
                                                           CircleSearchWork* work) {
    if (events.samples.size() <= 14)
        return {};
    const std::size_t stride = thinningStride(events.samples);
    const auto points = thinned(events.samples, stride);
    const std::size_t maxSpan = kMaxGestureSamples / stride;
    const std::size_t n = points.size();
    if (n <= 10)
        return {};
    const double minSide =
        static_cast<double>(std::min(events.meta.pixelWidth, events.meta.pixelHeight));
    const double rMin = 0.02 * minSide;
    const double rMax = 0.28 * minSide;
    const double d = recordingLength(events);
    std::vector<ZoomSegment> zooms;
    std::size_t i = 0;
    do {
        const double t0 = points[i].t;
        std::optional<std::pair<std::size_t, WindowMeasures>> circle;
        for (std::size_t j = i + 8;
             j < n && j - i <= maxSpan && points[j].t - t0 <= kMaxGestureSeconds; j += 4) {
            auto w = evaluate(points, i, j, work);
            if (std::abs(w.total) >= kCircleTurn && rMin < w.avgR && w.avgR < rMax &&
                w.closure < w.avgR) {
                circle.emplace(j, w);
                break;
            }
        }
        if (!circle) {
            i += 6;
            continue;
        }
        const auto& [j, w] = *circle;
        const double end = std::min(points[j].t + holdAfter, d);
        zooms.push_back({Uuid::random(), std::max(t0, 0.0), end, scale, w.cx, w.cy});
        // Where the recording's end shortens the hold, end - holdAfter lies before this
        // circle's last point, even before its start: the search would find the same circle
        // again from the next point on. It never resumes before the circle's last point.
        std::size_t k = i;
        while (k < n && points[k].t < end - holdAfter)
            ++k;
        i = std::max(k, j) + 1;
    } while (i < n - 10);
    return zooms;
}

std::vector<ZoomSegment> CameraTimeline::initialZoomSegments(const EventsFile& events,
                                                             const ZoomSettings& zoom) {
    if (!zoom.enabled)
        return {};
    auto zooms = detectCircleZooms(events, kCircleHold, kCircleScale);
    std::vector<ZoomSegment> circles = zooms;
    std::stable_sort(circles.begin(), circles.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
    std::vector<double> starts;
    std::vector<double> endsSoFar;
    for (const auto& circle : circles) {
        starts.push_back(circle.start);
        endsSoFar.push_back(endsSoFar.empty() ? circle.end
                                              : std::max(endsSoFar.back(), circle.end));
    }
    for (auto& click : autoSegments(events, zoom)) {
        if (!overlapsAny(click, starts, endsSoFar))
            zooms.push_back(std::move(click));
    }
    std::stable_sort(zooms.begin(), zooms.end(),
                     [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
    return zooms;
}

}  // namespace vm
