#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/compose_settings.h"
#include "render/edit_settings.h"
#include "render/export_preset.h"
#include "render/style_preset.h"

namespace vm {
namespace {

TEST(ExportPreset, ActiveRowFollowsCapRateCodecAndAspect) {
    struct Case {
        const char* name;
        std::optional<int> cap;
        int fps;
        bool hevc;
        CanvasAspect aspect;
        const char* active;  // nullptr: none
    };
    const Case cases[] = {
        {"high keeps a vertical canvas", std::nullopt, 60, true, CanvasAspect::vertical, "high"},
        {"fast on auto", 1920, 30, false, CanvasAspect::automatic, "fast"},
        {"fast at 60 matches nothing on auto", 1920, 60, false, CanvasAspect::automatic, nullptr},
        {"vertical", 1920, 60, false, CanvasAspect::vertical, "vertical"},
        {"vertical needs its aspect", 1920, 60, false, CanvasAspect::wide, nullptr},
        {"square needs its aspect", 1080, 60, false, CanvasAspect::automatic, nullptr},
        {"square", 1080, 60, false, CanvasAspect::square, "square"},
        {"standard on any aspect", 2560, 60, false, CanvasAspect::classic, "standard"},
        {"no cap without HEVC", std::nullopt, 60, false, CanvasAspect::automatic, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportPreset* active = ExportPreset::active(c.cap, c.fps, c.hevc, c.aspect);
        if (!c.active) {
            EXPECT_EQ(active, nullptr);
        } else {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->id, c.active);
        }
    }
}

TEST(ExportPreset, TableOrderAndTexts) {
    const auto rows = ExportPreset::presets();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].subtitle, "1080p · 30");
    EXPECT_EQ(rows[2].name, "High");
    EXPECT_FALSE(rows[2].resolutionCap);
    EXPECT_EQ(rows[4].aspect, CanvasAspect::vertical);
}

TEST(ComposeSettings, EqualityComparesEveryMember) {
    const ComposeSettings base = ComposeSettings::newProject();
    EXPECT_EQ(base, ComposeSettings::newProject());
    ComposeSettings narrated = base;
    narrated.voiceovers.push_back({});
    EXPECT_NE(narrated, base);
    ComposeSettings cut = base;
    cut.keptRanges = std::vector<KeptRange>{KeptRange{}};
    EXPECT_NE(cut, base);
    ComposeSettings native = base;
    native.resolutionCap.reset();
    EXPECT_NE(native, base) << "cap 2560 against no cap";
    ComposeSettings broken = base;
    broken.cornerRadius = std::nan("");
    EXPECT_NE(broken, broken) << "a NaN member is unequal even to itself";
}

const StylePreset& styleNamed(std::string_view id) {
    for (const StylePreset& preset : StylePreset::presets())
        if (preset.id == id)
            return preset;
    throw std::out_of_range("no such preset");
}

TEST(StylePreset, PresetsChangeOnlyTheirOwnMembers) {
    ComposeSettings settings = ComposeSettings::newProject();
    settings.zoomSegments.push_back(ZoomSegment{});
    settings.spotlightDim = 0.8;
    styleNamed("social").apply(settings);
    EXPECT_EQ(settings.aspect, CanvasAspect::vertical);
    EXPECT_EQ(settings.background, BackgroundChoice::gradient("sunset"));
    EXPECT_DOUBLE_EQ(settings.zoom.maxZoom, 2.0);
    styleNamed("clean").apply(settings);
    EXPECT_EQ(settings.aspect, CanvasAspect::automatic) << "clean sets the aspect back";
    EXPECT_DOUBLE_EQ(settings.paddingFraction, 0.06);
    EXPECT_DOUBLE_EQ(settings.spotlightDim, 0.8) << "only focus touches the dim";
    styleNamed("focus").apply(settings);
    EXPECT_TRUE(settings.cursorSpotlight);
    EXPECT_DOUBLE_EQ(settings.spotlightDim, 0.5);
    EXPECT_FALSE(settings.shadow);
    EXPECT_EQ(settings.zoomSegments.size(), 1u) << "placed zooms stay";
    for (const StylePreset& preset : StylePreset::presets()) {
        SCOPED_TRACE(std::string(preset.id));
        ComposeSettings applied = ComposeSettings::newProject();
        applied.zoom.enabled = false;
        preset.apply(applied);
        EXPECT_EQ(applied.background, preset.previewBackground);
        EXPECT_TRUE(applied.zoom.enabled);
    }
}

// A preset is a partial style: applying it is applying its look as a saved style is applied,
// plus automatic zoom; the members it does not name are absent from the look.
TEST(StylePreset, APresetIsAStyleOfTheMembersItNames) {
    for (const StylePreset& preset : StylePreset::presets()) {
        SCOPED_TRACE(std::string(preset.id));
        ComposeSettings viaPreset = ComposeSettings::newProject();
        viaPreset.zoom.enabled = false;
        ComposeSettings viaStyle = viaPreset;
        preset.apply(viaPreset);
        applyStyle(preset.look, viaStyle);
        viaStyle.zoom.enabled = true;
        EXPECT_EQ(viaPreset, viaStyle);
        EXPECT_EQ(preset.look.background, preset.previewBackground);
        std::vector<std::string> named;
        const json::Value look = json::encodeValue(preset.look);
        for (const auto& [key, value] : look.items())
            named.push_back(key);
        std::vector<std::string> expected{"background",     "paddingFraction", "cornerRadius",
                                          "shadow",         "aspect",          "zoomMaxZoom",
                                          "cursorSpotlight"};
        if (preset.id == "focus")
            expected.push_back("spotlightDim");
        std::sort(named.begin(), named.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected);
    }
}

}  // namespace
}  // namespace vm
