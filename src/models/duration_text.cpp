#include "models/duration_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vm {

std::string durationString(double seconds) {
    // 2^63 seconds is the first value that no longer fits a signed 64-bit count.
    constexpr double kLimit = 9223372036854775808.0;
    std::int64_t whole = 0;
    if (seconds >= kLimit) {
        whole = INT64_MAX;
    } else if (seconds > 0) {
        whole = static_cast<std::int64_t>(std::round(seconds));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d", static_cast<long long>(whole / 60),
                  static_cast<int>(whole % 60));
    return text;
}

}  // namespace vm
