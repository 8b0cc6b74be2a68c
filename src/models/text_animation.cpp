#include "models/text_animation.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

double cube(double x) {
    return x * x * x;
}

// 1 − (1 − min(k·m, 1))³: an ease-out that finishes after 1/k of the intro.
double easeOutWithin(double m, double k) {
    return 1 - cube(1 - std::min(k * m, 1.0));
}

}  // namespace

TextAnimationFrame animationFrame(TextAnimation animation, double progress) {
    TextAnimationFrame f;
    if (!(progress < 1))
        return f;
    const double m = std::max(progress, 0.0);
    const double r = cube(1 - m);
    const double eased = 1 - r;
    switch (animation) {
        case TextAnimation::none:
            break;
        case TextAnimation::fade:
            f.alpha = m * m * (3 - 2 * m);
            break;
        case TextAnimation::rise:
            f.alpha = easeOutWithin(m, 1.6);
            f.dy = -60 * r;
            break;
        case TextAnimation::pan:
            f.alpha = easeOutWithin(m, 1.8);
            f.dx = -140 * r;
            break;
        case TextAnimation::pop:
            f.alpha = std::min(3 * m, 1.0);
            f.scale = 0.4 + 0.6 * (1 + 2.2 * cube(m - 1) + 1.2 * (m - 1) * (m - 1));
            break;
        case TextAnimation::wipe:
            f.reveal = m < 0.5 ? 4 * cube(m) : 1 - cube(2 - 2 * m) / 2;
            break;
        case TextAnimation::blur:
            f.alpha = eased;
            f.blur = 24 * r;
            f.scale = 1 + 0.04 * r;
            break;
        case TextAnimation::breathe:
            f.alpha = easeOutWithin(m, 1.4);
            f.scale = 0.86 + 0.14 * eased;
            break;
        case TextAnimation::baseline:
            f.clipRise = r;
            break;
        case TextAnimation::drift:
            f.alpha = eased;
            f.dx = -60 * r;
            break;
        case TextAnimation::tumble:
            f.alpha = std::min(2 * m, 1.0);
            f.rotation = -0.35 * r;
            f.scale = 0.7 + 0.3 * eased;
            break;
        case TextAnimation::typewriter:
            f.alpha = std::min(10 * m, 1.0);
            f.typed = m;
            break;
    }
    return f;
}

const char* label(TextAnimation animation) {
    switch (animation) {
        case TextAnimation::none:
            return "None";
        case TextAnimation::fade:
            return "Fade";
        case TextAnimation::rise:
            return "Rise";
        case TextAnimation::pan:
            return "Pan";
        case TextAnimation::pop:
            return "Pop";
        case TextAnimation::wipe:
            return "Wipe";
        case TextAnimation::blur:
            return "Blur";
        case TextAnimation::breathe:
            return "Breathe";
        case TextAnimation::baseline:
            return "Baseline";
        case TextAnimation::drift:
            return "Drift";
        case TextAnimation::tumble:
            return "Tumble";
        case TextAnimation::typewriter:
            return "Typewriter";
    }
    return "None";
}

}  // namespace vm
