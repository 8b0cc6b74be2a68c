#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/capture_target.h"

namespace vm {

// Where the recording border and the control panel go, in global points. Pure logic.
namespace RecordingHudLayout {

struct BorderStyle {
    Rect frame;  // the border panel's frame
    double cornerRadius = 12;
    double lineWidth = 4;
    bool wholeScreen = true;  // the control panel is placed for a whole screen
};

// The region a target records, or the fallback screen frame (main screen, else the
// first, else 0, 0, 1280 × 800) when there is no target or its region is unknown.
Rect recordedRegion(const std::optional<CaptureTarget>& target, const std::vector<Screen>& screens,
                    bool hideMenuBar);
// The border for a target's region: a display (or no target) gets the region itself,
// an area or a window the region grown by 3 points so the line lies outside the pixels.
BorderStyle border(const std::optional<CaptureTarget>& target, const Rect& region);

// The control panel's size: taller with a recording name under the time.
Size controlSize(bool hasSessionName);

// The control panel's bottom-left origin for the region (without the border's growth):
// centred 40 points above a whole screen's bottom edge; else below, above, right, left,
// in the band below the region, or inside, the first that fits.
Point controlOrigin(const Rect& region, bool wholeScreen, Size size,
                    const std::vector<Screen>& screens);

// The elapsed time as "mm:ss" (minutes not wrapped into hours) of whole seconds, never
// below zero.
std::string elapsedText(double seconds);

}  // namespace RecordingHudLayout

}  // namespace vm
