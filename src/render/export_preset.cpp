#include "render/export_preset.h"

#include <array>

namespace vm {

std::span<const ExportPreset> ExportPreset::presets() {
    static constexpr std::array<ExportPreset, 5> kTable{{
        {"fast", "Fast", "1080p · 30", std::nullopt, 1920, 30, false},
        {"standard", "Standard", "1440p · 60", std::nullopt, 2560, 60, false},
        {"high", "High", "Native · HEVC", std::nullopt, std::nullopt, 60, true},
        {"square", "Square", "1:1 · 1080", CanvasAspect::square, 1080, 60, false},
        {"vertical", "Vertical", "9:16 · 1080", CanvasAspect::vertical, 1920, 60, false},
    }};
    return kTable;
}

bool ExportPreset::matches(std::optional<int> cap, int frameRate, bool useHevc,
                           CanvasAspect current) const {
    return resolutionCap == cap && fps == frameRate && hevc == useHevc &&
           (!aspect || *aspect == current);
}

const ExportPreset* ExportPreset::active(std::optional<int> cap, int frameRate, bool useHevc,
                                         CanvasAspect current) {
    for (const ExportPreset& preset : presets())
        if (preset.matches(cap, frameRate, useHevc, current))
            return &preset;
    return nullptr;
}

}  // namespace vm
