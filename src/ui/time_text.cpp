#include "ui/time_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vm {

std::string timeString(double seconds) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    std::int64_t whole = 0;
    if (seconds >= kLimit) {
        whole = INT64_MAX;
    } else if (seconds > 0) {
        whole = static_cast<std::int64_t>(std::trunc(seconds));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d", static_cast<long long>(whole / 60),
                  static_cast<int>(whole % 60));
    return text;
}

}  // namespace vm
