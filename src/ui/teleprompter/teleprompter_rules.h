#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/screen.h"

namespace vm {

// The teleprompter's numbers: where its panel opens, how the stored frame reads and
// writes, the limits of its toolbar's steps and how far one auto-scroll tick moves the
// script. Pure logic; rectangles are global points (origin bottom left, y up).
namespace TeleprompterRules {

inline constexpr double kDefaultWidth = 540;
inline constexpr double kDefaultHeight = 260;
// The default panel's top edge lies this far below the top of the visible frame.
inline constexpr double kTopGap = 24;
inline constexpr double kMinWidth = 340;
inline constexpr double kMinHeight = 150;

inline constexpr double kDefaultOpacity = 0.62;
inline constexpr double kDefaultFontSize = 26;
inline constexpr double kDefaultSpeed = 42;

inline constexpr double kMinOpacity = 0.2;
inline constexpr double kMaxOpacity = 1;
// The panel is never fainter than this once the opacity slider or another writer has
// changed the opacity, so it cannot vanish.
inline constexpr double kOpacityFloor = 0.15;
inline constexpr double kSpeedStep = 12;
inline constexpr double kMinSpeed = 12;
inline constexpr double kMaxSpeed = 220;
inline constexpr double kFontStep = 2;
inline constexpr double kMinFontSize = 14;
inline constexpr double kMaxFontSize = 64;
// Auto-scroll ticks this many times a second.
inline constexpr double kTicksPerSecond = 60;

// The script shown until the user writes one.
std::string helpScript();

// The toolbar's steps. A value stored outside the application beyond a limit is brought
// back within it by the step (a stored 500 gets slower to 488 and faster to 220).
double slower(double speed);
double faster(double speed);
double smallerText(double fontSize);
double largerText(double fontSize);

// The stored frame text: x, y, width, height joined by commas, each the shortest decimal
// that reads back to the same double, whole numbers with ".0" ("450.0,612.0,540.0,260.0").
std::string formatFrame(const Rect& frame);
// Reads that text: pieces between commas, empty ones and those that are no number
// dropped; exactly four numbers make the rectangle, anything else none.
std::optional<Rect> parseFrame(std::string_view text);
// The stored frame when it reads and meets one of the screens' full frames, used as it
// stands (neither moved onto a screen nor grown to the minimum size); else none.
std::optional<Rect> savedFrame(std::string_view text, const std::vector<Screen>& screens);
// The default panel on a screen's visible frame: 540 × 260, centred horizontally, its top
// 24 points below the visible frame's top.
Rect defaultFrame(const Rect& visibleFrame);

// The panel's frame during a move drag and a resize drag that began at `start`, with the
// pointer's movement since (x to the right, y downwards). The resize keeps the top-left
// corner and never goes below the minimum size.
Rect movedFrame(const Rect& start, double dx, double dy);
Rect resizedFrame(const Rect& start, double dx, double dy);

// How far auto-scroll moves the script in `seconds` (speed / 60 at the nominal tick).
double tickDistance(double speed, double seconds);
// One auto-scroll tick: the scroll offset `y` (0 at the top of the script) moves by
// `distance` towards the bottom, max(0, content height − visible height), and rests
// there; none when it is already within half a point of the bottom (nothing moves).
std::optional<double> scrolledOffset(double y, double contentHeight, double visibleHeight,
                                     double distance);

}  // namespace TeleprompterRules

}  // namespace vm
