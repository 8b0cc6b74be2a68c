#include <gtest/gtest.h>

#include "models/music_library.h"
#include "render/edit_settings.h"

namespace vm {
namespace {

// A look in which every saved member differs from a new project's.
ComposeSettings unusualLook() {
    ComposeSettings s = ComposeSettings::newProject();
    s.background = BackgroundChoice::solid("black");
    s.backgroundBlur = 3;
    s.paddingFraction = 0.11;
    s.cornerRadius = 7;
    s.shadow = false;
    s.windowFrame = WindowFrameStyle::dark;
    s.aspect = CanvasAspect::vertical;
    s.zoom.maxZoom = 2.4;
    s.cursorSize = 1.6;
    s.cursorSmoothing = 0.2;
    s.hideCursor = true;
    s.clickRipples = false;
    s.cursorHalo = true;
    s.clickSound = true;
    s.cursorSpotlight = true;
    s.spotlightDim = 0.3;
    s.showKeystrokes = false;
    s.cameraEnabled = false;
    s.cameraPosition = PiPPosition::topLeft;
    s.cameraSize = 0.31;
    s.cameraShape = CameraShape::pebble;
    s.cameraBorder = CameraBorder::ocean;
    s.cameraBorderWidth = 3;
    s.cameraShadow = false;
    return s;
}

TEST(EditSettingsTest, EveryStyleMemberSurvivesSavingAndApplying) {
    const ComposeSettings look = unusualLook();
    const StyleDocument style = styleDocumentOf(look);
    EXPECT_EQ(style.aspect, "9:16");
    EXPECT_EQ(style.windowFrame, "Dark");
    EXPECT_EQ(style.cameraPosition, "Top Left");
    EXPECT_EQ(style.cameraCircle, false);
    ComposeSettings applied = ComposeSettings::newProject();
    applyStyle(style, applied);
    EXPECT_EQ(applied, look);

    ComposeSettings circle = look;
    circle.cameraShape = CameraShape::circle;
    EXPECT_EQ(styleDocumentOf(circle).cameraCircle, true);
}

// Each member alone: changed in the settings, it is the document's member of that name
// that carries it, and applying the document changes that setting and no other.
TEST(EditSettingsTest, EachStyleMemberTravelsUnderItsOwnName) {
    struct Case {
        const char* key;
        void (*change)(ComposeSettings&);
        json::Value stored;
    };
    const Case cases[] = {
        {"backgroundBlur", [](ComposeSettings& s) { s.backgroundBlur = 3; }, 3.0},
        {"paddingFraction", [](ComposeSettings& s) { s.paddingFraction = 0.11; }, 0.11},
        {"cornerRadius", [](ComposeSettings& s) { s.cornerRadius = 7; }, 7.0},
        {"windowFrame", [](ComposeSettings& s) { s.windowFrame = WindowFrameStyle::dark; }, "Dark"},
        {"aspect", [](ComposeSettings& s) { s.aspect = CanvasAspect::vertical; }, "9:16"},
        {"zoomMaxZoom", [](ComposeSettings& s) { s.zoom.maxZoom = 2.4; }, 2.4},
        {"cursorSize", [](ComposeSettings& s) { s.cursorSize = 1.6; }, 1.6},
        {"cursorSmoothing", [](ComposeSettings& s) { s.cursorSmoothing = 0.2; }, 0.2},
        {"spotlightDim", [](ComposeSettings& s) { s.spotlightDim = 0.3; }, 0.3},
        {"cameraPosition", [](ComposeSettings& s) { s.cameraPosition = PiPPosition::topLeft; },
         "Top Left"},
        {"cameraSize", [](ComposeSettings& s) { s.cameraSize = 0.31; }, 0.31},
        {"cameraBorderWidth", [](ComposeSettings& s) { s.cameraBorderWidth = 3; }, 3.0},
    };
    const ComposeSettings base = ComposeSettings::newProject();
    const json::Value before = json::encodeValue(styleDocumentOf(base));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ComposeSettings changed = base;
        c.change(changed);
        ASSERT_NE(changed, base);
        const json::Value after = json::encodeValue(styleDocumentOf(changed));
        EXPECT_EQ(after.at(c.key), c.stored);
        for (const auto& [key, value] : before.items()) {
            if (key != c.key) {
                EXPECT_EQ(after.at(key), value) << key << " moved too";
            }
        }
        ComposeSettings applied = base;
        applyStyle(json::decodeValue<StyleDocument>(after, "style"), applied);
        EXPECT_EQ(applied, changed);
    }
    // The document of any settings holds every member: the 25 of the saved style.
    EXPECT_EQ(before.size(), 25u);
}

TEST(EditSettingsTest, OlderAndUnknownStyleTexts) {
    struct Case {
        const char* name;
        StyleDocument style;
        CameraShape shape;
        CameraBorder border;
        double width;
    };
    StyleDocument circleFalse;
    circleFalse.cameraShape = "circle";
    circleFalse.cameraCircle = false;
    StyleDocument onlyCircle;
    onlyCircle.cameraCircle = true;
    StyleDocument circleOcean;
    circleOcean.cameraCircle = true;
    circleOcean.cameraBorder = "ocean";
    StyleDocument unknownShape;
    unknownShape.cameraShape = "blob";
    unknownShape.cameraCircle = false;
    unknownShape.cameraBorderWidth = 9;
    const Case cases[] = {
        {"a known shape wins over the older switch", circleFalse, CameraShape::circle,
         CameraBorder::aurora, 5},
        {"the older switch alone", onlyCircle, CameraShape::circle, CameraBorder::white, 2},
        {"a border beside the older switch", circleOcean, CameraShape::circle, CameraBorder::ocean,
         2},
        {"an unknown shape falls back to the switch", unknownShape, CameraShape::rounded,
         CameraBorder::white, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeSettings s = ComposeSettings::newProject();
        applyStyle(c.style, s);
        EXPECT_EQ(s.cameraShape, c.shape);
        EXPECT_EQ(s.cameraBorder, c.border);
        EXPECT_EQ(s.cameraBorderWidth, c.width);
    }
    StyleDocument odd;
    odd.aspect = "16:10";
    odd.windowFrame = "light";
    ComposeSettings s = ComposeSettings::newProject();
    applyStyle(odd, s);
    EXPECT_EQ(s, ComposeSettings::newProject());
}

TEST(EditSettingsTest, AnEditAppliedOverTheDefaults) {
    EditDocument d;
    d.zoomEnabled = false;
    d.cameraBackdrop = "Blur";  // not a raw value: the default stays
    d.cameraScene = "ocean";
    d.sceneTransition = 1.2;
    AppliedEdit edit = applyEditDocument(d, ComposeSettings::newProject(), 12, {});
    ASSERT_EQ(edit.keptRanges.size(), 1u);  // no clips stored: one over the recording
    EXPECT_EQ(edit.keptRanges[0].end, 12);
    EXPECT_FALSE(edit.settings.zoom.enabled);
    EXPECT_EQ(edit.settings.cameraBackdrop, CameraBackdrop::none);
    EXPECT_EQ(edit.settings.cameraScene, "ocean");
    EXPECT_EQ(edit.settings.sceneTransition, 1.2);
    EXPECT_FALSE(edit.musicPath);
    EXPECT_FALSE(edit.musicVolume);

    d.keptRanges = std::vector<KeptRange>{};
    EXPECT_TRUE(applyEditDocument(d, ComposeSettings::newProject(), 12, {}).keptRanges.empty());

    const MusicTrack shipped = MusicTrack::fromFile("/opt/music/Artist - Song.mp3");
    d.musicPath = "/moved/away/Artist - Song.mp3";
    d.musicVolume = 0.8;
    edit = applyEditDocument(d, ComposeSettings::newProject(), 12, {shipped});
    EXPECT_EQ(edit.musicPath, shipped.url);
    EXPECT_EQ(edit.musicVolume, 0.8);
    d.musicPath = "/moved/away/mine.mp3";
    EXPECT_FALSE(applyEditDocument(d, ComposeSettings::newProject(), 12, {shipped}).musicPath);
}

TEST(EditSettingsTest, TheSavedDocumentHoldsEverythingButTheExportCap) {
    ComposeSettings look = unusualLook();
    look.resolutionCap = 720;
    const std::vector<KeptRange> clips{{Uuid::random(), 1, 2, 2.0}};
    const EditDocument d = editDocumentOf(look, clips, std::nullopt, 0.4);
    EXPECT_FALSE(d.musicPath);
    EXPECT_EQ(d.musicVolume, 0.4);
    EXPECT_EQ(d.cameraBackdrop, "none");
    const AppliedEdit back = applyEditDocument(d, ComposeSettings::newProject(), 3, {});
    ComposeSettings expected = look;
    expected.resolutionCap = 2560;
    EXPECT_EQ(back.settings, expected);
    EXPECT_EQ(back.keptRanges, clips);
}

}  // namespace
}  // namespace vm
