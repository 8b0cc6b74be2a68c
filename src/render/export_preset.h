#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "models/looks.h"

namespace vm {

// One-click export settings: the canvas cap (longer side), frame rate, codec and sometimes
// the canvas shape. The table is constant; the editor shows its rows as pills in order.
struct ExportPreset {
    std::string_view id;
    std::string_view name;
    std::string_view subtitle;
    std::optional<CanvasAspect> aspect;  // absent: the current aspect stays
    std::optional<int> resolutionCap;    // absent: the native size
    int fps = 60;
    bool hevc = false;

    static std::span<const ExportPreset> presets();

    // Whether the current export choices are this row's: the same cap (both absent counts
    // as equal), frame rate and codec, and, when the row has an aspect, that aspect.
    bool matches(std::optional<int> cap, int fps, bool hevc, CanvasAspect aspect) const;

    // The first row that matches, or nothing.
    static const ExportPreset* active(std::optional<int> cap, int fps, bool hevc,
                                      CanvasAspect aspect);

    bool operator==(const ExportPreset&) const = default;
};

}  // namespace vm
