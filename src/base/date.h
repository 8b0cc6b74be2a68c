#pragma once

#include <chrono>
#include <compare>

namespace vm {

// A moment in time as stored in our documents: seconds since 1 January 2001 00:00:00 UTC.
struct Date {
    static constexpr double kUnixOffset = 978307200.0;  // 2001-01-01 in Unix seconds

    double sinceReferenceDate = 0;

    static Date now();
    static Date fromUnix(double unixSeconds) { return {unixSeconds - kUnixOffset}; }
    static Date fromSystem(std::chrono::system_clock::time_point time);
    double unixTime() const { return sinceReferenceDate + kUnixOffset; }
    std::chrono::system_clock::time_point systemTime() const;
    auto operator<=>(const Date&) const = default;
};

}  // namespace vm
