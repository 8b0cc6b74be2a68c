#include <gtest/gtest.h>

#include "models/style_document.h"

namespace vm {
namespace {

StyleDocument decode(const std::string& text) {
    auto style = json::decodeDocument<StyleDocument>(text);
    EXPECT_TRUE(style.ok()) << style.error().message;
    return style.ok() ? *style : StyleDocument{};
}

// The bubble of a new project: organic outline, aurora rim 5 wide.
const CameraBubbleStyle kNewProject{};

TEST(StyleDocument, CameraOutlineRules) {
    struct Case {
        const char* name;
        const char* text;
        CameraBubbleStyle expected;
    };
    using S = CameraShape;
    using B = CameraBorder;
    const Case cases[] = {
        {"empty style changes nothing", "{}", kNewProject},
        {"legacy circle", R"({"cameraCircle":true})", {S::circle, B::white, 2}},
        {"legacy square", R"({"cameraCircle":false})", {S::rounded, B::white, 2}},
        {"known shape wins over legacy flag",
         R"({"cameraCircle":false,"cameraShape":"pebble"})",
         {S::pebble, B::aurora, 5}},
        {"unknown shape falls back to the legacy flag",
         R"({"cameraCircle":true,"cameraShape":"hexagon"})",
         {S::circle, B::white, 2}},
        {"unknown shape without legacy flag", R"({"cameraShape":"Circle"})", kNewProject},
        {"rim and width override the legacy rim",
         R"({"cameraCircle":true,"cameraBorder":"ocean","cameraBorderWidth":6})",
         {S::circle, B::ocean, 6}},
        {"unknown rim keeps the legacy rim",
         R"({"cameraCircle":true,"cameraBorder":"gold"})",
         {S::circle, B::white, 2}},
        {"all three stored",
         R"({"cameraShape":"squircle","cameraBorder":"none","cameraBorderWidth":1})",
         {S::squircle, B::none, 1}},
        {"width alone", R"({"cameraBorderWidth":12})", {S::organic, B::aurora, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.text).applyCameraStyle(kNewProject), c.expected);
    }
}

TEST(StyleDocument, PlainTextEnumerationsAreIgnoredUnlessExact) {
    struct Case {
        const char* text;
        std::optional<WindowFrameStyle> frame;
        std::optional<CanvasAspect> aspect;
        std::optional<PiPPosition> position;
    };
    const Case cases[] = {
        {R"({"windowFrame":"Dark","aspect":"1:1","cameraPosition":"Top Left"})",
         WindowFrameStyle::dark, CanvasAspect::square, PiPPosition::topLeft},
        {R"({"windowFrame":"dark","aspect":"21:9","cameraPosition":"top left"})", std::nullopt,
         std::nullopt, std::nullopt},
        {"{}", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StyleDocument style = decode(c.text);
        EXPECT_EQ(style.windowFrameValue(), c.frame);
        EXPECT_EQ(style.aspectValue(), c.aspect);
        EXPECT_EQ(style.cameraPositionValue(), c.position);
    }
}

TEST(StyleDocument, WritingStoresTheLegacyCircleFlag) {
    struct Case {
        CameraShape shape;
        bool circle;
    };
    const Case cases[] = {{CameraShape::circle, true},
                          {CameraShape::rounded, false},
                          {CameraShape::organic, false},
                          {CameraShape::squircle, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(json::enumRaw(c.shape));
        StyleDocument style;
        CameraBubbleStyle bubble{c.shape, CameraBorder::mint, 7};
        style.setCameraStyle(bubble);
        EXPECT_EQ(style.cameraCircle, c.circle);
        EXPECT_EQ(style.cameraShape, json::enumRaw(c.shape));
        // A reader of the written document gets the same bubble back, whatever it started from.
        auto text = json::encodeDocument(style);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(decode(*text).applyCameraStyle({CameraShape::pebble, CameraBorder::none, 1}),
                  bubble);
    }
}

const char* kFullStyle =
    R"({"background":{"gradient":{"_0":"midnight"}},"backgroundBlur":0,"paddingFraction":0.07,)"
    R"("cornerRadius":20,"shadow":true,"windowFrame":"None","aspect":"Auto","zoomMaxZoom":1.8,)"
    R"("cursorSize":1,"cursorSmoothing":0.5,"hideCursor":false,"clickRipples":true,)"
    R"("cursorHalo":false,"clickSound":false,"cursorSpotlight":false,"spotlightDim":0.55,)"
    R"("showKeystrokes":true,"cameraEnabled":true,"cameraPosition":"Bottom Right",)"
    R"("cameraSize":0.24,"cameraCircle":false,"cameraShadow":true,"cameraShape":"organic",)"
    R"("cameraBorder":"aurora","cameraBorderWidth":5})";

TEST(StyleDocument, AllMembersRoundTrip) {
    StyleDocument style = decode(kFullStyle);
    ASSERT_TRUE(style.background.has_value());
    EXPECT_EQ(*style.background, BackgroundChoice::gradient("midnight"));
    EXPECT_EQ(style.cameraSize, 0.24);
    auto text = json::encodeDocument(style);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(json::parse(*text), json::parse(kFullStyle));
    EXPECT_EQ(json::parse(*text).size(), 25u);
    EXPECT_EQ(decode(*text), style);
}

TEST(StyleDocument, EmptyStyleWritesAnEmptyObject) {
    auto text = json::encodeDocument(StyleDocument{});
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "{}");
}

TEST(StyleDocument, WrongTypesAndBadBackgroundsFail) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    const Case cases[] = {
        {R"({"shadow":"yes"})", "shadow"},
        {R"({"cornerRadius":true})", "cornerRadius"},
        {R"({"windowFrame":1})", "windowFrame"},
        {R"({"background":{"none":{},"solid":{"_0":"navy"}}})", "Invalid number of keys"},
        {R"({"background":"midnight"})", "background"},
        {R"([])", "expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto style = json::decodeDocument<StyleDocument>(c.text);
        ASSERT_FALSE(style.ok());
        EXPECT_NE(style.error().message.find(c.fragment), std::string::npos)
            << style.error().message;
    }
}

}  // namespace
}  // namespace vm
