#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

namespace vm {

// Timing and sizes of the pointer effects drawn over the screen content. Ages are seconds
// since a click; lengths are canvas pixels (already multiplied by uiScale).

// An expanding ring at a click, for 0.5 s: it grows fast at first, then slows, and fades
// linearly. The gradient runs from white at `opacity` at 0.55 × radius to transparent at
// the radius.
struct Ripple {
    double radius = 0;
    double opacity = 0;
};
inline constexpr double kRippleWindow = 0.5;
Ripple clickRipple(double age, double uiScale);

// The swell of the halo and the cursor for 0.32 s after the newest click: sin(π u) with
// u = age / 0.32 limited to 1; 0 without a click or for a negative age.
inline constexpr double kPulseWindow = 0.32;
double clickPulse(std::optional<double> ageOfNewestClick);

// A warm glow under the cursor that turns orange and stronger with the click pulse.
struct Halo {
    double radius = 0;
    double red = 0, green = 0, blue = 0;  // sRGB 0 … 1
    double opacity = 0;
};
Halo cursorHalo(double pulse, double uiScale);

// The cursor's extra scale for a pulse: up to 40 % larger.
inline double cursorPulseScale(double pulse) {
    return 1 + 0.4 * pulse;
}

// The spotlight's inner (clear) and outer (fully dimmed) radii on a canvas, and its dim.
struct Spotlight {
    double inner = 0;
    double outer = 0;
    double opacity = 0;
};
Spotlight spotlightFor(int canvasW, int canvasH, double dim);

// The run of `sorted` (ascending by `.t`) with t − window ≤ time ≤ t, oldest first.
template <class Event>
std::span<const Event> recentEvents(std::span<const Event> sorted, double t, double window) {
    auto first = std::lower_bound(sorted.begin(), sorted.end(), t - window,
                                  [](const Event& e, double limit) { return e.t < limit; });
    auto last = std::upper_bound(first, sorted.end(), t,
                                 [](double limit, const Event& e) { return limit < e.t; });
    return {first, last};
}

// The index of the last entry of `sorted` (ascending by `.t`) whose time is not after t, or
// 0 when t is before them all; the list must not be empty.
template <class Event>
size_t lastAtOrBefore(std::span<const Event> sorted, double t) {
    auto after = std::upper_bound(sorted.begin(), sorted.end(), t,
                                  [](double limit, const Event& e) { return limit < e.t; });
    return after == sorted.begin() ? 0 : static_cast<size_t>(after - sorted.begin()) - 1;
}

}  // namespace vm
