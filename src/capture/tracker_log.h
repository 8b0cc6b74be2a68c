#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/x11/input_event.h"

namespace vm {

// Maps a point in global points to pixels of the recorded video: the region is fitted
// into the video keeping its aspect and centred; y turns over (rows count from the
// top). With clamped, the result stays within the fitted picture. A region or video
// without area maps everything to (0, 0).
Point convertToVideo(Point global, const Rect& region, Size video, bool clamped);

// What the tracker recorded, with times on the monotonic clock in seconds and
// positions in video pixels.
struct TrackedPoint {
    double t = 0;
    double x = 0;
    double y = 0;
    bool operator==(const TrackedPoint&) const = default;
};
struct TrackedKey {
    double t = 0;
    std::string text;
    bool operator==(const TrackedKey&) const = default;
};
struct TrackedCursorChange {
    double t = 0;
    int index = 0;
    bool operator==(const TrackedCursorChange&) const = default;
};

// 64-bit FNV-1a over the image's size, hot spot and every pixel: equal images hash
// alike, so each distinct cursor is stored once.
uint64_t cursorHash(const CursorImage& image);

// The collected log, times in seconds after zeroTime (the first video frame).
// Samples: those with -0.5 < t-zero < duration+0.5, t clamped into [0, duration].
// Clicks: 0 <= t-zero <= duration. Keys: 0 <= t-zero <= duration+0.5; nothing when
// none is left. Cursor track: t-zero floored at 0, entries up to duration+0.5, the
// first moved to 0; nothing when no entry is left or there are no shapes.
std::vector<TrackedPoint> collectSamples(const std::vector<TrackedPoint>& raw, double zeroTime,
                                         double duration);
std::vector<TrackedPoint> collectClicks(const std::vector<TrackedPoint>& raw, double zeroTime,
                                        double duration);
std::optional<std::vector<TrackedKey>> collectKeystrokes(const std::vector<TrackedKey>& raw,
                                                         double zeroTime, double duration);
std::optional<std::vector<TrackedCursorChange>> collectCursorTrack(
    const std::vector<TrackedCursorChange>& raw, size_t shapeCount, double zeroTime,
    double duration);

}  // namespace vm
