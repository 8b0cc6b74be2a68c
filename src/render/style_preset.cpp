#include "render/style_preset.h"

#include <vector>

namespace vm {
namespace {

struct Look {
    BackgroundChoice background;
    CanvasAspect aspect;
    double padding;
    double corners;
    bool shadow;
    bool spotlight;
    std::optional<double> dim;
    double maxZoom;
};

StylePreset preset(std::string_view id, std::string_view name, Look look) {
    return {id, name, look.background, [look](ComposeSettings& s) {
                s.background = look.background;
                s.aspect = look.aspect;
                s.paddingFraction = look.padding;
                s.cornerRadius = look.corners;
                s.shadow = look.shadow;
                s.cursorSpotlight = look.spotlight;
                if (look.dim)
                    s.spotlightDim = *look.dim;
                s.zoom.enabled = true;
                s.zoom.maxZoom = look.maxZoom;
            }};
}

}  // namespace

std::span<const StylePreset> StylePreset::presets() {
    static const std::vector<StylePreset> table{
        preset("clean", "Clean",
               {BackgroundChoice::gradient("graphite"),
                CanvasAspect::automatic,
                0.06,
                20,
                true,
                false,
                {},
                1.7}),
        preset("vibrant", "Vibrant",
               {BackgroundChoice::gradient("candy"),
                CanvasAspect::automatic,
                0.09,
                28,
                true,
                false,
                {},
                1.9}),
        preset("focus", "Focus",
               {BackgroundChoice::solid("black"), CanvasAspect::automatic, 0.05, 16, false, true,
                0.5, 2.1}),
        preset("social", "Social",
               {BackgroundChoice::gradient("sunset"),
                CanvasAspect::vertical,
                0.08,
                30,
                true,
                false,
                {},
                2.0}),
    };
    return table;
}

}  // namespace vm
