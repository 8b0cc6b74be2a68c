#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "models/background_choice.h"
#include "models/style_document.h"
#include "render/compose_settings.h"

namespace vm {

// A one-tap look: changes a handful of settings at once and leaves every other member (the
// spotlight dim unless named, the zoom segments, …) as it was.
struct StylePreset {
    std::string_view id;
    std::string_view name;
    BackgroundChoice previewBackground;  // the background `apply` sets, for the card
    // The members the preset sets; the others are absent.
    StyleDocument look;
    // Applies `look` as a saved style is applied, and turns automatic zoom on.
    std::function<void(ComposeSettings&)> apply;

    // "clean", "vibrant", "focus", "social", in that order; made once, thread-safely.
    static std::span<const StylePreset> presets();
};

}  // namespace vm
