#include "render/style_preset.h"

#include <vector>

#include "base/json_coder.h"
#include "render/edit_settings.h"

namespace vm {
namespace {

// A preset's look names the members it sets, as a style document does, so it is applied
// by the same member list as a saved style; every preset also turns automatic zoom on.
StylePreset preset(std::string_view id, std::string_view name, StyleDocument look) {
    const BackgroundChoice background = *look.background;
    return {id, name, background, look, [look](ComposeSettings& s) {
                applyStyle(look, s);
                s.zoom.enabled = true;
            }};
}

StyleDocument lookOf(BackgroundChoice background, CanvasAspect aspect, double padding,
                     double corners, bool shadow, bool spotlight, double maxZoom) {
    StyleDocument style;
    style.background = std::move(background);
    style.aspect = json::enumRaw(aspect);
    style.paddingFraction = padding;
    style.cornerRadius = corners;
    style.shadow = shadow;
    style.cursorSpotlight = spotlight;
    style.zoomMaxZoom = maxZoom;
    return style;
}

StyleDocument withDim(StyleDocument style, double dim) {
    style.spotlightDim = dim;
    return style;
}

}  // namespace

std::span<const StylePreset> StylePreset::presets() {
    static const std::vector<StylePreset> table{
        preset("clean", "Clean",
               lookOf(BackgroundChoice::gradient("graphite"), CanvasAspect::automatic, 0.06, 20,
                      true, false, 1.7)),
        preset("vibrant", "Vibrant",
               lookOf(BackgroundChoice::gradient("candy"), CanvasAspect::automatic, 0.09, 28, true,
                      false, 1.9)),
        preset("focus", "Focus",
               withDim(lookOf(BackgroundChoice::solid("black"), CanvasAspect::automatic, 0.05, 16,
                              false, true, 2.1),
                       0.5)),
        preset("social", "Social",
               lookOf(BackgroundChoice::gradient("sunset"), CanvasAspect::vertical, 0.08, 30, true,
                      false, 2.0)),
    };
    return table;
}

}  // namespace vm
