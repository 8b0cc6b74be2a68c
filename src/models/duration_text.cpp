#include "models/duration_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vm {

namespace {

// Whole seconds of `seconds` made whole by `toWhole`: 0 for negative and not-a-number
// values, the largest signed 64-bit count for values beyond it.
std::int64_t wholeSeconds(double seconds, double (*toWhole)(double)) {
    // 2^63 seconds is the first value that no longer fits a signed 64-bit count.
    constexpr double kLimit = 9223372036854775808.0;
    if (seconds >= kLimit) {
        return INT64_MAX;
    }
    return seconds > 0 ? static_cast<std::int64_t>(toWhole(seconds)) : 0;
}

std::string minutesAndSeconds(std::int64_t whole, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<long long>(whole / 60),
                  static_cast<int>(whole % 60));
    return text;
}

}  // namespace

std::string durationString(double seconds) {
    return minutesAndSeconds(wholeSeconds(seconds, std::round), "%lld:%02d");
}

std::string timeString(double seconds) {
    return minutesAndSeconds(wholeSeconds(seconds, std::trunc), "%02lld:%02d");
}

std::string silenceDurationString(double seconds) {
    if (!(seconds > 0)) {
        seconds = 0;
    }
    if (seconds >= 60) {
        return durationString(seconds);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

}  // namespace vm
