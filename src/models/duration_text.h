#pragma once

#include <string>

namespace vm {

// A recording's length as the library and the panel's recent list show it: the seconds
// rounded half away from zero, then whole minutes (no hours field, no upper limit), a
// colon and two-digit seconds: 0 → "0:00", 59.5 → "1:00", 3725 → "62:05".
// A negative or not-a-number duration shows as "0:00"; one too large for 64-bit whole
// seconds shows as the largest such number.
std::string durationString(double seconds);

// A playhead time or a length as the editor's transport and full-screen bar show it: the
// seconds cut toward zero, then minutes (never capped) and two-digit seconds, "%02d:%02d":
// 0 → "00:00", 59.9 → "00:59", 6005 → "100:05". Negative and not-a-number values show as
// "00:00"; values past the 64-bit range as its largest number of seconds.
std::string timeString(double seconds);

// A stretch of time as the Remove Silence panel and its notice show it: under a minute
// with one decimal, "%.1f s" (12.34 → "12.3 s"); from a minute on as durationString
// (119.6 → "2:00"). Negative and not-a-number values count as 0.
std::string silenceDurationString(double seconds);

}  // namespace vm
