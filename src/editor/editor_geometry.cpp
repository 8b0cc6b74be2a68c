#include "editor/editor_geometry.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

double clampedTo(double v, double high) {
    return std::isnan(v) ? 0 : std::clamp(v, 0.0, std::max(high, 0.0));
}

}  // namespace

ItemRange segmentRange(const std::vector<KeptRange>& ranges, double t, double length,
                       double sourceDuration) {
    if (ranges.empty())
        return {0, std::min(length, sourceDuration)};
    const KeptRange* host = nullptr;
    for (const KeptRange& r : ranges) {
        if (r.start <= t && t <= r.end) {
            host = &r;
            break;
        }
    }
    if (!host) {
        double best = 0;
        for (const KeptRange& r : ranges) {
            const double distance = std::abs((r.start + r.end) * 0.5 - t);
            if (!host || distance < best) {
                host = &r;
                best = distance;
            }
        }
    }
    const double start = std::min(std::max(host->start, t), std::max(host->start, host->end - 0.6));
    return {start, std::min(start + length, host->end)};
}

PixelRect defaultBlurRect(double width, double height, int overlapping) {
    const double w = 0.28 * width;
    const double h = 0.1 * height;
    const double step = std::min(width, height) * 0.035 * overlapping;
    return {std::min(width - w, std::max(0.0, (width - w) * 0.5 + step)),
            std::min(height - h, std::max(0.0, (height - h) * 0.5 + step)), w, h};
}

PixelRect sourceRectOfCanvas(const CanvasRect& rect, const Viewport& view,
                             const CanvasGeometry& geometry, double width, double height) {
    const CanvasRect& vr = geometry.videoRect;
    const double f = geometry.fit;
    const double z = view.z;
    const double left = clampedTo((rect.x - vr.x) / f / z + view.x, width);
    const double right = clampedTo((rect.maxX() - vr.x) / f / z + view.x, width);
    const double top = clampedTo(geometry.srcH - ((rect.maxY() - vr.y) / f / z + view.y), height);
    const double bottom = clampedTo(geometry.srcH - ((rect.y - vr.y) / f / z + view.y), height);
    return {std::min(left, right), std::min(top, bottom), std::max(std::abs(right - left), 8.0),
            std::max(std::abs(bottom - top), 8.0)};
}

}  // namespace vm
