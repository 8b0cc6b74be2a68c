#include "render/pointer_effects.h"

#include <numbers>

namespace vm {

Ripple clickRipple(double age, double uiScale) {
    const double w = 1 - 2 * age;
    return {(55 * (1 - w * w) + 10) * uiScale, 0.38 * w};
}

double clickPulse(std::optional<double> age) {
    if (!age || *age < 0)
        return 0;
    return std::sin(std::min(*age / kPulseWindow, 1.0) * std::numbers::pi);
}

Halo cursorHalo(double pulse, double uiScale) {
    return {(30 + 13 * pulse) * uiScale, 1, 0.84 - 0.3 * pulse, 0.2 - 0.14 * pulse,
            0.3 + 0.14 * pulse};
}

Spotlight spotlightFor(int canvasW, int canvasH, double dim) {
    const double m = std::min(canvasW, canvasH);
    return {0.16 * m, 0.34 * m, std::min(dim, 1.0)};
}

}  // namespace vm
