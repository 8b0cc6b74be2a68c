#pragma once

#include <string>

namespace vm {

// A playhead time or a length as the transport and the full-screen bar show it: the
// seconds cut toward zero, then minutes (never capped) and two-digit seconds, "%02d:%02d":
// 0 → "00:00", 59.9 → "00:59", 6005 → "100:05". Negative and non-finite values show as
// "00:00"; values past the 64-bit range as its largest number of seconds.
std::string timeString(double seconds);

}  // namespace vm
