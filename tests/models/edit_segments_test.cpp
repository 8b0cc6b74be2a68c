#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/edit_segments.h"

namespace vm {
namespace {

constexpr const char* kId = "\"id\":\"9B2D8C1E-6F0A-4E3B-8C5D-7A1F2E3D4C5B\"";

std::string object(const std::string& members) {
    return "{" + std::string(kId) + members + "}";
}

// Decodes `text`, checks success, and that writing the value back and reading it again
// gives an equal value whose text holds exactly the same members.
template <class T>
void expectRoundTrip(const std::string& text, const std::string& written) {
    auto value = json::decodeDocument<T>(text);
    ASSERT_TRUE(value.ok()) << value.error().message;
    auto out = json::encodeDocument(*value);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(json::parse(*out), json::parse(written)) << *out;
    auto again = json::decodeDocument<T>(*out);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *value);
}

template <class T>
void expectFailure(const std::string& text, const char* fragment) {
    auto value = json::decodeDocument<T>(text);
    ASSERT_FALSE(value.ok());
    EXPECT_NE(value.error().message.find(fragment), std::string::npos) << value.error().message;
}

struct Case {
    const char* name;
    std::string text;
    std::string written;  // empty: the same members as text
    const char* failure;  // nullptr: decodes
};

template <class T>
void runCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failure) {
            expectFailure<T>(c.text, c.failure);
        } else {
            expectRoundTrip<T>(c.text, c.written.empty() ? c.text : c.written);
        }
    }
}

TEST(EditSegments, ZoomSegmentJson) {
    runCases<ZoomSegment>({
        {"required only", object(R"(,"start":1,"end":3.5,"scale":2)"), "", nullptr},
        {"pinned", object(R"(,"start":1,"end":3,"scale":2,"targetX":640,"targetY":360)"), "",
         nullptr},
        {"null optional and unknown key",
         object(R"(,"start":1,"end":3,"scale":2,"targetX":null,"later":{"a":1})"),
         object(R"(,"start":1,"end":3,"scale":2)"), nullptr},
        {"missing scale", object(R"(,"start":1,"end":3)"), "", "scale"},
        {"null end", object(R"(,"start":1,"end":null,"scale":2)"), "", "end"},
        {"text start", object(R"(,"start":"1","end":3,"scale":2)"), "", "expected a number"},
        {"lower-case identifier is read",
         R"({"id":"9b2d8c1e-6f0a-4e3b-8c5d-7a1f2e3d4c5b","start":0,"end":1,"scale":2})",
         object(R"(,"start":0,"end":1,"scale":2)"), nullptr},
        {"identifier too short", R"({"id":"9B2D8C1E","start":0,"end":1,"scale":2})", "",
         "invalid UUID"},
    });
}

TEST(EditSegments, LayoutSegmentJson) {
    runCases<LayoutSegment>({
        {"both", object(R"(,"start":0,"end":4,"mode":"both")"), "", nullptr},
        {"cameraOnly", object(R"(,"start":0,"end":4,"mode":"cameraOnly")"), "", nullptr},
        {"screenOnly", object(R"(,"start":0,"end":4,"mode":"screenOnly")"), "", nullptr},
        {"capitalised mode", object(R"(,"start":0,"end":4,"mode":"Both")"), "", "unknown value"},
        {"missing mode", object(R"(,"start":0,"end":4)"), "", "mode"},
        {"mode as number", object(R"(,"start":0,"end":4,"mode":1)"), "", "expected a string"},
    });
}

TEST(EditSegments, TextSegmentJson) {
    runCases<TextSegment>({
        {"required only", object(R"(,"start":0,"end":4,"text":"Hi","style":"caption")"), "",
         nullptr},
        {"every member",
         object(
             R"(,"start":0,"end":4,"text":"Ann","subtext":"Host","style":"lowerThird",)"
             R"("anchor":"topRight","scale":1.2,"textColorHex":"#FFFFFF","bgColorHex":"#000000",)"
             R"("bgOpacity":0.5,"posX":0.25,"posY":0.75,"animation":"typewriter")"),
         "", nullptr},
        {"unknown style", object(R"(,"start":0,"end":4,"text":"Hi","style":"banner")"), "",
         "unknown value \"banner\""},
        {"capitalised anchor",
         object(R"(,"start":0,"end":4,"text":"Hi","style":"title","anchor":"TopLeft")"), "",
         "unknown value"},
        {"capitalised animation",
         object(R"(,"start":0,"end":4,"text":"Hi","style":"title","animation":"Typewriter")"), "",
         "unknown value"},
        {"null anchor is absent",
         object(R"(,"start":0,"end":4,"text":"Hi","style":"title","anchor":null)"),
         object(R"(,"start":0,"end":4,"text":"Hi","style":"title")"), nullptr},
        {"missing text", object(R"(,"start":0,"end":4,"style":"title")"), "", "text"},
        {"text as number", object(R"(,"start":0,"end":4,"text":5,"style":"title")"), "",
         "expected a string"},
    });
}

TEST(EditSegments, BlurRegionJson) {
    const std::string box = R"(,"start":0,"end":4,"x":10,"y":20,"width":100,"height":50)";
    runCases<BlurRegion>({
        {"blur", object(box + R"(,"style":"blur","strength":0.5)"), "", nullptr},
        {"block with colour", object(box + R"(,"style":"block","strength":1,"colorHex":"#17171B")"),
         "", nullptr},
        {"pixelate", object(box + R"(,"style":"pixelate","strength":0)"), "", nullptr},
        {"unknown style", object(box + R"(,"style":"mosaic","strength":0.5)"), "", "unknown value"},
        {"missing strength", object(box + R"(,"style":"blur")"), "", "strength"},
        {"missing height",
         object(R"(,"start":0,"end":4,"x":1,"y":2,"width":3,"style":"blur",)"
                R"("strength":1)"),
         "", "height"},
    });
}

TEST(EditSegments, TextSegmentDefaultsFollowTheStyle) {
    struct Case {
        TextStyle style;
        std::optional<TextAnchor> anchor;
        std::optional<double> scale;
        std::optional<double> bgOpacity;
        std::optional<TextAnimation> animation;
        TextAnchor effectiveAnchor;
        double effectiveScale;
        double effectiveBgOpacity;
        TextAnimation effectiveAnimation;
    };
    const auto no = std::nullopt;
    const Case cases[] = {
        {TextStyle::caption, no, no, no, no, TextAnchor::bottom, 1, 0.62, TextAnimation::fade},
        {TextStyle::lowerThird, no, no, no, no, TextAnchor::bottomLeft, 1, 0.58,
         TextAnimation::fade},
        {TextStyle::title, no, no, no, no, TextAnchor::center, 1, 0, TextAnimation::fade},
        {TextStyle::title, TextAnchor::topLeft, 3, 0.3, TextAnimation::none, TextAnchor::topLeft,
         1.8, 0.3, TextAnimation::none},
        {TextStyle::caption, no, 0.1, no, no, TextAnchor::bottom, 0.6, 0.62, TextAnimation::fade},
        {TextStyle::caption, no, 1.25, no, no, TextAnchor::bottom, 1.25, 0.62, TextAnimation::fade},
        {TextStyle::caption, no, std::numeric_limits<double>::quiet_NaN(), no, no,
         TextAnchor::bottom, 1, 0.62, TextAnimation::fade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(json::enumRaw(c.style));
        TextSegment t;
        t.style = c.style;
        t.anchor = c.anchor;
        t.scale = c.scale;
        t.bgOpacity = c.bgOpacity;
        t.animation = c.animation;
        EXPECT_EQ(t.effectiveAnchor(), c.effectiveAnchor);
        EXPECT_EQ(t.effectiveScale(), c.effectiveScale);
        EXPECT_EQ(t.effectiveBgOpacity(), c.effectiveBgOpacity);
        EXPECT_EQ(t.effectiveAnimation(), c.effectiveAnimation);
    }
}

TEST(EditSegments, OnlyBothCoordinatesPinOrPlace) {
    struct Case {
        std::optional<double> x;
        std::optional<double> y;
        bool both;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {0.5, std::nullopt, false},
        {std::nullopt, 0.5, false},
        {0.5, 0.25, true},
    };
    for (const Case& c : cases) {
        ZoomSegment zoom;
        zoom.targetX = c.x;
        zoom.targetY = c.y;
        EXPECT_EQ(zoom.hasPinnedFocus(), c.both);
        TextSegment text;
        text.posX = c.x;
        text.posY = c.y;
        EXPECT_EQ(text.hasFreePosition(), c.both);
    }
}

TEST(EditSegments, BlurStrengthIsUsedWithinZeroToOne) {
    struct Case {
        double stored;
        double used;
    };
    const Case cases[] = {{3, 1}, {-1, 0}, {0.4, 0.4}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        BlurRegion region;
        region.strength = c.stored;
        EXPECT_EQ(region.effectiveStrength(), c.used);
    }
}

TEST(EditSegments, EqualityCoversIdentityAndNaN) {
    ZoomSegment a{Uuid::random(), 1, 2, 2, std::nullopt, std::nullopt};
    ZoomSegment b = a;
    EXPECT_EQ(a, b);
    b.id = Uuid::random();
    EXPECT_NE(a, b);
    ZoomSegment n = a;
    n.scale = std::nan("");
    EXPECT_NE(n, n);
}

TEST(EditSegments, AnchorGridFlattensToDeclarationOrder) {
    std::size_t i = 0;
    for (const auto& row : kTextAnchorGrid) {
        for (TextAnchor anchor : row) {
            EXPECT_EQ(anchor, json::EnumTable<TextAnchor>::kEntries[i++].first);
        }
    }
    EXPECT_EQ(i, 9u);
}

}  // namespace
}  // namespace vm
