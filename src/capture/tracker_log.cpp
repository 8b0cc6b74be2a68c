#include "capture/tracker_log.h"

#include <algorithm>

namespace vm {

Point convertToVideo(Point p, const Rect& r, Size v, bool clamped) {
    if (!(r.width > 0) || !(r.height > 0) || !(v.width > 0) || !(v.height > 0))
        return {};
    double s = std::min(v.height / r.height, v.width / r.width);
    Size fitted{r.width * s, r.height * s};
    Point offset{(v.width - fitted.width) / 2, (v.height - fitted.height) / 2};
    double x = (p.x - r.minX()) * s + offset.x;
    double y = (r.maxY() - p.y) * s + offset.y;
    if (clamped) {
        x = std::clamp(x, offset.x, offset.x + fitted.width);
        y = std::clamp(y, offset.y, offset.y + fitted.height);
    }
    return {x, y};
}

uint64_t cursorHash(const CursorImage& image) {
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            h ^= (value >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(static_cast<uint32_t>(image.width));
    mix(static_cast<uint32_t>(image.height));
    mix(static_cast<uint32_t>(image.hotX));
    mix(static_cast<uint32_t>(image.hotY));
    for (uint32_t px : image.argb)
        mix(px);
    return h;
}

std::vector<TrackedPoint> collectSamples(const std::vector<TrackedPoint>& raw, double z, double d) {
    std::vector<TrackedPoint> out;
    for (const auto& s : raw) {
        double t = s.t - z;
        if (t > -0.5 && t < d + 0.5)
            out.push_back({std::clamp(t, 0.0, d), s.x, s.y});
    }
    return out;
}

std::vector<TrackedPoint> collectClicks(const std::vector<TrackedPoint>& raw, double z, double d) {
    std::vector<TrackedPoint> out;
    for (const auto& c : raw) {
        double t = c.t - z;
        if (t >= 0 && t <= d)
            out.push_back({t, c.x, c.y});
    }
    return out;
}

std::optional<std::vector<TrackedKey>> collectKeystrokes(const std::vector<TrackedKey>& raw,
                                                         double z, double d) {
    std::vector<TrackedKey> out;
    for (const auto& k : raw) {
        double t = k.t - z;
        if (t >= 0 && t <= d + 0.5)
            out.push_back({t, k.text});
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::vector<TrackedCursorChange>> collectCursorTrack(
    const std::vector<TrackedCursorChange>& raw, size_t shapeCount, double z, double d) {
    if (shapeCount == 0 || raw.empty())
        return std::nullopt;
    std::vector<TrackedCursorChange> out;
    for (const auto& c : raw) {
        double t = std::max(c.t - z, 0.0);
        if (t <= d + 0.5)
            out.push_back({t, c.index});
    }
    if (out.empty())
        return std::nullopt;
    out.front().t = 0;
    return out;
}

}  // namespace vm
