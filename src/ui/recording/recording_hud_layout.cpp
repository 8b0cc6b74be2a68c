#include "ui/recording/recording_hud_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vm::RecordingHudLayout {

namespace {

Rect grown(const Rect& r, double by) {
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

}  // namespace

Rect recordedRegion(const std::optional<CaptureTarget>& target, const std::vector<Screen>& screens,
                    bool hideMenuBar) {
    if (target) {
        if (auto r = regionRect(*target, screens, hideMenuBar))
            return *r;
    }
    if (!screens.empty())
        return screens.front().frame;
    return {0, 0, 1280, 800};
}

BorderStyle border(const std::optional<CaptureTarget>& target, const Rect& region) {
    if (!target || target->kind == CaptureTarget::Kind::display)
        return {region, 12, 4, true};
    return {grown(region, 3), 8, 3, false};
}

Size controlSize(bool hasSessionName) {
    return hasSessionName ? Size{236, 64} : Size{176, 52};
}

Point controlOrigin(const Rect& R, bool wholeScreen, Size size,
                    const std::vector<Screen>& screens) {
    const double W = size.width, H = size.height;
    const Screen* S = screenContaining(screens, R);
    if (!S)
        return {R.x + R.width / 2 - W / 2, R.minY() - H - 14};
    const Rect& F = S->frame;
    const Rect& V = S->visibleFrame;
    auto clampX = [&](const Rect& B) {
        return std::min(std::max(B.minX() + 8, B.maxX() - W - 8),
                        std::max(R.x + R.width / 2 - W / 2, B.minX() + 8));
    };
    if (wholeScreen)
        return {F.x + F.width / 2 - W / 2, F.minY() + 40};
    if (double y = R.minY() - 14 - H; y >= V.minY() + 8)
        return {clampX(V), y};
    if (double y = R.maxY() + 14; y + H <= V.maxY() - 8)
        return {clampX(V), y};
    double ys = std::min(V.maxY() - H - 8, std::max(R.minY(), V.minY() + 12));
    if (double x = R.maxX() + 14; x + W <= V.maxX() - 8)
        return {x, ys};
    if (double x = R.minX() - 14 - W; x >= V.minX() + 8)
        return {x, ys};
    if (double g = (R.minY() - 3) - F.minY(); g >= H + 4)
        return {clampX(F), F.minY() + (g - H) / 2};
    return {clampX(V), V.minY() + 12};
}

std::string elapsedText(double seconds) {
    long long e = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", e / 60, e % 60);
    return text;
}

}  // namespace vm::RecordingHudLayout
