#include <gtest/gtest.h>

#include "render/export_preset.h"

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

}  // namespace
}  // namespace vm
