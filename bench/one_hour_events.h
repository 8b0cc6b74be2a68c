#pragma once

// The event log of a one-hour recording, for the benchmarks that read and write it: 120
// pointer samples a second (432,000), 500 clicks and a few hundred keystrokes.

#include <cmath>

#include "models/events_file.h"

namespace vm::bench {

inline EventsFile oneHourLog() {
    constexpr double kDuration = 3600;
    constexpr int kSamples = 432000;
    EventsFile events;
    events.meta = {3024, 1964, 2, kDuration, Date::now(), 0.034};
    events.samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        double t = i / 120.0;
        events.samples.push_back(
            {t, 1512 + 1200 * std::sin(t * 0.7), 982 + 800 * std::cos(t * 0.43)});
    }
    for (int i = 0; i < 500; ++i) {
        double t = i * 7.2 + 0.3;
        events.clicks.push_back(
            {t, 1512 + 1200 * std::sin(t * 0.7), 982 + 800 * std::cos(t * 0.43)});
    }
    events.keystrokes.emplace();
    for (int i = 0; i < 300; ++i)
        events.keystrokes->push_back({i * 12.0 + 0.5, i % 3 == 0 ? "⌘S" : "A"});
    events.cursorShapes = std::vector<CursorShape>{{"cursors/0.png", 64, 64, 32, 32, 4, 4}};
    events.cursorTrack = std::vector<CursorSample>{{0, 0}};
    return events;
}

}  // namespace vm::bench
