#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/background_choice.h"
#include "models/edit_segments.h"
#include "models/kept_range.h"
#include "models/looks.h"
#include "models/voiceover_segment.h"
#include "timeline/zoom_settings.h"

namespace vm {

// How one recording is to look and what has been edited: the complete input of a frame
// composer besides the event log. A plain value: the editor model holds one, copies it into
// its undo history and hands a copy to every composer it builds; a composer never changes
// its copy. Lengths "at the reference width" are multiplied by the composer's uiScale.
// Equality compares every member (a NaN member makes a value unequal even to itself).
struct ComposeSettings {
    BackgroundChoice background;
    double backgroundBlur = 0;   // sigma at the reference width; image and desktop backgrounds only
    double paddingFraction = 0;  // of the shorter canvas side
    double cornerRadius = 0;     // at the reference width
    bool shadow = false;
    WindowFrameStyle windowFrame = WindowFrameStyle::none;
    CanvasAspect aspect = CanvasAspect::automatic;
    ZoomSettings zoom;
    std::vector<ZoomSegment> zoomSegments;             // source seconds
    std::optional<std::vector<KeptRange>> keptRanges;  // absent: the whole recording
    double cursorSize = 1;
    double cursorSmoothing = 0;
    bool hideCursor = false;
    bool clickRipples = false;
    bool cursorHalo = false;
    bool clickSound = false;
    bool cursorSpotlight = false;
    double spotlightDim = 0;
    bool showKeystrokes = false;
    bool cameraEnabled = false;
    PiPPosition cameraPosition = PiPPosition::bottomRight;
    double cameraSize = 0;  // bubble width over video width
    CameraShape cameraShape = CameraShape::circle;
    CameraBorder cameraBorder = CameraBorder::none;
    double cameraBorderWidth = 0;  // at the reference width
    bool cameraShadow = false;
    CameraBackdrop cameraBackdrop = CameraBackdrop::none;
    std::string cameraScene;  // gradient preset identifier
    std::vector<LayoutSegment> layoutSegments;
    std::vector<TextSegment> textSegments;
    std::vector<BlurRegion> blurRegions;
    std::vector<VoiceoverSegment> voiceovers;
    double sceneTransition = 0;        // seconds
    std::optional<int> resolutionCap;  // longer canvas side; absent: native

    // The values a new project starts with (also the base a recording's edit is applied to).
    static ComposeSettings newProject();

    bool operator==(const ComposeSettings&) const = default;
};

// The canvas width over height an aspect asks for; nothing for `automatic` (the source's own).
std::optional<double> aspectRatio(CanvasAspect aspect);

}  // namespace vm
