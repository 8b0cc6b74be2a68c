#pragma once

namespace vm {

// The tuning constants of the camera path. `standard` is the only instance ever used; the
// type exists so that the path's character is named in one place.
struct CameraMotion {
    // Output seconds: a zoom beginning less than this after the current group ends joins it,
    // so the camera stays zoomed in between.
    double groupGap;
    // 1/s: angular frequency of the critically damped zoom and pan springs.
    double springFrequency;
    // Natural-log units of scale per output second, for a target at the picture's centre.
    double zoomSpeed;
    // Normalised pan units times (scale - 1) per output second.
    double panSpeed;
    // A zoom-in completes within this share of the chosen zoom's output duration.
    double zoomInShare;
    // Output seconds a zoom starts before its segment (never before the contiguous kept
    // stretch holding the segment's start).
    double leadTime;
    // Share of the visible width and height the pointer may move from the aim point before
    // the aim follows.
    double deadZone;

    static const CameraMotion standard;
};

inline constexpr CameraMotion CameraMotion::standard{2.5, 8, 1.2, 0.6, 0.6, 0.25, 0.24};

}  // namespace vm
