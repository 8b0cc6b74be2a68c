#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "image/steady_pixels.h"

namespace vm::image {
namespace {

// A picture of 7 × 5 pixels (wider than a vector of four and a tail of three), rows padded
// to 36 bytes: every byte of pixel (x, y) at frame n is value(x, y, n, byte).
constexpr int kWidth = 7;
constexpr int kHeight = 5;
constexpr int kStride = kWidth * 4 + 8;
using Value = std::function<int(int x, int y, int n, int byte)>;

std::vector<unsigned char> picture(const Value& value, int n) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kStride) * kHeight, 0xAB);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int k = 0; k < 4; ++k) {
                pixels[static_cast<size_t>(y) * kStride + x * 4 + k] =
                    static_cast<unsigned char>(std::clamp(value(x, y, n, k), 0, 255));
            }
        }
    }
    return pixels;
}

// The pictures shown for frames 0 ... count - 1 of `value`, each held against the one
// before it as an export does.
std::vector<std::vector<unsigned char>> shownFrames(const Value& value, int count, int tolerance,
                                                    int flatTolerance = 0) {
    std::vector<std::vector<unsigned char>> shown;
    for (int n = 0; n < count; ++n) {
        auto frame = picture(value, n);
        if (!shown.empty()) {
            holdSteadyPixels(frame.data(), kStride, shown.back().data(), kStride, kWidth, kHeight,
                             tolerance, flatTolerance);
        }
        shown.push_back(frame);
    }
    return shown;
}

// Noise of -3 ... 3 that differs from pixel to pixel, byte to byte and frame to frame.
int noise(int x, int y, int n, int byte) {
    return static_cast<int>(
               (static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                static_cast<unsigned>(n) * 83492791u ^ static_cast<unsigned>(byte) * 2654435761u) %
               7) -
           3;
}

TEST(SteadyPixels, ShowsEveryFrameWithinTheToleranceAndHoldsWhatOnlyWavers) {
    struct Case {
        const char* name;
        Value value;
        int frames;
        // Whether frame n (from 1) must show exactly what frame n - 1 showed, or exactly
        // what was drawn; neither when empty.
        std::function<bool(int n)> held;
        std::function<bool(int n)> drawn;
    };
    const Case cases[] = {
        {"a still picture under noise stays put",
         [](int x, int y, int n, int k) { return 100 + 10 * x + 20 * y + k + noise(x, y, n, k); },
         30,
         [](int) { return true; },
         {}},
        {"a fade of one level a frame, then still",
         [](int x, int y, int n, int k) { return 40 + 3 * x + y + k + std::min(n, 40); },
         50,
         {},
         {}},
        {"a fade of one level a frame under noise",
         [](int x, int y, int n, int k) { return 40 + x + y + k + n + noise(x, y, n, k); },
         40,
         {},
         {}},
        {"a jump of one more than the tolerance in one byte, and back",
         [](int x, int y, int n, int k) {
             return 90 + x + y + (n % 2 == 1 && k == n / 2 % 4 ? 7 : 0);
         },
         16,
         {},
         [](int) { return true; }},
    };
    const int tolerance = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = shownFrames(c.value, c.frames, tolerance);
        for (int n = 0; n < c.frames; ++n) {
            SCOPED_TRACE(::testing::Message() << "frame " << n);
            const auto truth = picture(c.value, n);
            for (int y = 0; y < kHeight; ++y) {
                for (int at = 0; at < kStride; ++at) {
                    const size_t i = static_cast<size_t>(y) * kStride + at;
                    if (at >= kWidth * 4) {
                        // The padding is left alone.
                        ASSERT_EQ(shown[n][i], 0xAB);
                        continue;
                    }
                    ASSERT_LE(std::abs(shown[n][i] - truth[i]), tolerance) << at << "," << y;
                    if (n > 0 && c.held && c.held(n)) {
                        ASSERT_EQ(shown[n][i], shown[n - 1][i]) << at << "," << y;
                    }
                    if (c.drawn && c.drawn(n)) {
                        ASSERT_EQ(shown[n][i], truth[i]) << at << "," << y;
                    }
                }
            }
        }
    }
}

TEST(SteadyPixels, AFadeMovesInStepsJustBeyondTheTolerance) {
    // One level a frame from 40 to 80 on a shade (no pixel like its neighbours): what is
    // shown moves every seventh frame, by seven levels, and rests within the tolerance of
    // the end.
    const auto shown = shownFrames(
        [](int x, int y, int n, int) { return 40 + 2 * x + 4 * y + std::min(n, 40); }, 50, 6);
    std::vector<int> values;
    for (const auto& frame : shown) {
        values.push_back(frame[0]);
    }
    std::vector<int> expected;
    for (int n = 0; n < 50; ++n) {
        expected.push_back(40 + std::min(n, 40) / 7 * 7);
    }
    EXPECT_EQ(values, expected);
    EXPECT_LE(80 - values.back(), 6);
}

TEST(SteadyPixels, AFlatAreaKeepsNothingOfWhatPassedOverIt) {
    // Frame 0 draws a soft edge (a halo's, a caption's letters) five levels off the ground,
    // frame 1 the ground alone; then the whole ground fades by a level a frame. Where the
    // ground is flat, it is held only within the flat tolerance: the edge leaves no trace.
    // On a shade, or on a ground flat along its rows alone (a vertical gradient), what only
    // wavered within the full tolerance is held.
    struct Case {
        const char* name;
        Value ground;
        bool flat;
    };
    const Case cases[] = {
        {"a flat ground", [](int, int, int n, int) { return 100 + std::max(0, n - 1); }, true},
        {"a shade",
         [](int x, int y, int n, int) { return 100 + 2 * x + 3 * y + std::max(0, n - 1); }, false},
        {"a vertical gradient",
         [](int, int y, int n, int) { return 100 + 3 * y + std::max(0, n - 1); }, false},
    };
    constexpr int kTolerance = 6;
    constexpr int kFlatTolerance = 2;
    auto onEdge = [](int x, int y) { return x >= 2 && x <= 4 && y >= 1 && y <= 3; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Value value = [&](int x, int y, int n, int k) {
            return c.ground(x, y, n, k) + (n == 0 && onEdge(x, y) ? 5 : 0);
        };
        const auto shown = shownFrames(value, 8, kTolerance, kFlatTolerance);
        for (int n = 1; n < 8; ++n) {
            SCOPED_TRACE(::testing::Message() << "frame " << n);
            const auto truth = picture(value, n);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const size_t i = static_cast<size_t>(y) * kStride + x * 4;
                    ASSERT_LE(std::abs(shown[n][i] - truth[i]),
                              c.flat ? kFlatTolerance : kTolerance)
                        << x << "," << y;
                    if (n == 1 && onEdge(x, y)) {
                        ASSERT_EQ(shown[n][i], c.flat ? truth[i] : shown[0][i]) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(SteadyPixels, AToleranceOfZeroKeepsEveryPixelAsDrawn) {
    const Value value = [](int x, int y, int n, int k) {
        return 100 + x + y + k + noise(x, y, n, k);
    };
    const auto shown = shownFrames(value, 10, 0);
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(shown[n], picture(value, n)) << n;
    }
}

}  // namespace
}  // namespace vm::image
