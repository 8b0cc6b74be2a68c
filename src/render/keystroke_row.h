#pragma once

#include <cmath>
#include <span>
#include <vector>

namespace vm {

// Timing and layout of the keystroke capsules: each shows for 1.4 s, fully opaque for the
// first second, then fades out; at most the six newest show, side by side, centred on the
// canvas near its bottom. Lengths are canvas pixels.
inline constexpr double kKeystrokeLife = 1.4;
inline constexpr double kKeystrokeFade = 0.4;
inline constexpr size_t kKeystrokesShown = 6;

// Opacity of a capsule `age` seconds after its keystroke: 1 up to 1 s, 0 at 1.4 s.
double keystrokeOpacity(double age);

// Indices into `sortedTimes` (ascending) of the keystrokes visible at t (time ≤ t and
// t − time ≤ 1.4), only the newest six, oldest first.
std::vector<size_t> visibleKeystrokes(std::span<const double> sortedTimes, double t);

// Size of a capsule for text whose optical bounds are textW × textH pixels at the scale u:
// 16 u padding left and right, 10 u above and below, rounded up; the corner radius is
// min(14 u, 0.28 × height). A side below 1 pixel means no capsule.
struct CapsuleSize {
    int width = 0;
    int height = 0;
    double radius = 0;
    bool valid() const { return width >= 1 && height >= 1; }
};
CapsuleSize capsuleSize(double textW, double textH, double uiScale);

// Left edges of the capsules of a row of the given widths, 8 u apart, centred on a canvas
// of width canvasW; the row's bottom edge is at 0.06 × canvasH.
struct CapsuleRow {
    std::vector<double> lefts;
    double bottom = 0;
};
CapsuleRow capsuleRow(std::span<const int> widths, int canvasW, int canvasH, double uiScale);

}  // namespace vm
