#pragma once

namespace vm {

// The zoom switch and the parameters of the automatic click zooms. Only `enabled` and
// `maxZoom` are ever changed or saved; the three times keep the editor's defaults.
struct ZoomSettings {
    bool enabled = true;
    double maxZoom = 1.8;     // scale of every click zoom
    double leadIn = 0.35;     // seconds a click zoom begins before its first click
    double holdAfter = 1.7;   // seconds a click zoom lasts after its last click
    double clusterGap = 2.4;  // clicks less than this many seconds apart share one zoom
    bool operator==(const ZoomSettings&) const = default;
};

}  // namespace vm
