#include "render/keystroke_row.h"

#include <algorithm>

namespace vm {

double keystrokeOpacity(double age) {
    return std::clamp((kKeystrokeLife - age) / kKeystrokeFade, 0.0, 1.0);
}

std::vector<size_t> visibleKeystrokes(std::span<const double> sortedTimes, double t) {
    // The tests are written as the visibility rule reads (t − time ≤ 1.4), not as
    // time ≥ t − 1.4, which rounds differently at the boundary.
    auto first = std::partition_point(sortedTimes.begin(), sortedTimes.end(),
                                      [&](double time) { return !(t - time <= kKeystrokeLife); });
    auto last =
        std::partition_point(first, sortedTimes.end(), [&](double time) { return time <= t; });
    if (last - first > static_cast<std::ptrdiff_t>(kKeystrokesShown))
        first = last - kKeystrokesShown;
    std::vector<size_t> visible;
    for (auto it = first; it != last; ++it)
        visible.push_back(static_cast<size_t>(it - sortedTimes.begin()));
    return visible;
}

CapsuleSize capsuleSize(double textW, double textH, double u) {
    CapsuleSize size;
    size.width = static_cast<int>(std::ceil(2 * 16 * u + textW));
    size.height = static_cast<int>(std::ceil(2 * 10 * u + textH));
    size.radius = std::min(14 * u, 0.28 * size.height);
    return size;
}

CapsuleRow capsuleRow(std::span<const int> widths, int canvasW, int canvasH, double u) {
    CapsuleRow row;
    const double gap = 8 * u;
    double total = 0;
    for (int w : widths)
        total += w;
    if (!widths.empty())
        total += gap * static_cast<double>(widths.size() - 1);
    double x = (canvasW - total) / 2;
    for (int w : widths) {
        row.lefts.push_back(x);
        x += w + gap;
    }
    row.bottom = 0.06 * canvasH;
    return row;
}

}  // namespace vm
