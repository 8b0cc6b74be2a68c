#include "ui/editor/inspector/inspector_text.h"

#include <cmath>
#include <cstdio>

#include "models/duration_text.h"

namespace vm {

namespace {

long long truncated(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<long long>(value);
}

// A percentage's whole part, cut toward zero. The allowance keeps a stored share at its own
// step: 0.29 × 100 is 28.999… in binary and still reads 29.
long long wholePercent(double percent) {
    if (!std::isfinite(percent)) {
        return 0;
    }
    const double whole = std::floor(std::abs(percent) + 1e-6);
    return static_cast<long long>(percent < 0 ? -whole : whole);
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string pct(double value, double lo, double hi) {
    return std::to_string(wholePercent((value - lo) / (hi - lo) * 100)) + "%";
}

std::string percentText(double value) {
    return std::to_string(wholePercent(value * 100)) + "%";
}

std::string levelText(double value) {
    return formatted("%.1f", value) + "×";
}

std::string pixelText(double value) {
    return formatted("%.0f", value) + " px";
}

std::string wholeText(double value) {
    return std::to_string(truncated(value));
}

std::string exportProgressText(double progress) {
    return "Exporting… " + std::to_string(wholePercent(progress * 100)) + "%";
}

std::string timeRangeText(double start, double end) {
    return timeString(start) + " – " + timeString(end);
}

}  // namespace vm
