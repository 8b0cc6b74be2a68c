#include <gtest/gtest.h>

#include "models/background_choice.h"

namespace vm {
namespace {

using Kind = BackgroundChoice::Kind;

Result<BackgroundChoice> decode(const char* text) {
    try {
        return json::decodeValue<BackgroundChoice>(json::parse(text), "background");
    } catch (const json::DecodeError& e) {
        return Error::make(json::kDecodeErrorCode, e.what());
    }
}

TEST(BackgroundChoice, DecodesEveryKindAndWritesItBack) {
    struct Case {
        const char* text;
        BackgroundChoice choice;
        const char* written;  // nullptr: the same text
    };
    const Case cases[] = {
        {R"({"none":{}})", BackgroundChoice::none(), nullptr},
        {R"({"wallpaper":{}})", BackgroundChoice::wallpaper(), nullptr},
        {R"({"gradient":{"_0":"midnight"}})", BackgroundChoice::gradient("midnight"), nullptr},
        {R"({"solid":{"_0":"navy"}})", BackgroundChoice::solid("navy"), nullptr},
        {R"({"animated":{"_0":"nebula"}})", BackgroundChoice::animated("nebula"), nullptr},
        {R"({"image":{"_0":"\/home\/ann\/Pictures\/bg.png"}})",
         BackgroundChoice::image("/home/ann/Pictures/bg.png"), nullptr},
        {R"({"gradient":{"_0":"no-such-preset"}})", BackgroundChoice::gradient("no-such-preset"),
         nullptr},
        {R"({"solid":{"_0":"navy"},"extra":1})", BackgroundChoice::solid("navy"),
         R"({"solid":{"_0":"navy"}})"},
        {R"({"none":{"_0":"ignored","x":2}})", BackgroundChoice::none(), R"({"none":{}})"},
        {R"({"gradient":{"_0":"ocean","_1":"x"}})", BackgroundChoice::gradient("ocean"),
         R"({"gradient":{"_0":"ocean"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto choice = decode(c.text);
        ASSERT_TRUE(choice.ok()) << choice.error().message;
        EXPECT_EQ(*choice, c.choice);
        EXPECT_EQ(json::serialize(json::encodeValue(*choice)), c.written ? c.written : c.text);
    }
}

TEST(BackgroundChoice, MalformedObjectsFail) {
    struct Case {
        const char* text;
        const char* message;  // a part of the error's description
    };
    const Case cases[] = {
        {R"({"none":{},"solid":{"_0":"navy"}})", "Invalid number of keys found, expected one."},
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"Gradient":{"_0":"ocean"}})", "Invalid number of keys found, expected one."},
        {R"({"gradient":{}})", "required member is missing"},
        {R"({"gradient":{"_0":7}})", "expected a string"},
        {R"({"gradient":"ocean"})", "expected an object"},
        {R"({"none":null})", "expected an object"},
        {R"({"wallpaper":[]})", "expected an object"},
        {R"("none")", "expected an object"},
        {R"([{"none":{}}])", "expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto choice = decode(c.text);
        ASSERT_FALSE(choice.ok());
        EXPECT_NE(choice.error().message.find(c.message), std::string::npos)
            << choice.error().message;
    }
}

TEST(BackgroundChoice, EqualityIsKindAndPayload) {
    EXPECT_EQ(BackgroundChoice::none(), BackgroundChoice::none());
    EXPECT_NE(BackgroundChoice::none(), BackgroundChoice::wallpaper());
    EXPECT_NE(BackgroundChoice::gradient("ocean"), BackgroundChoice::solid("ocean"));
    EXPECT_NE(BackgroundChoice::gradient("ocean"), BackgroundChoice::gradient("mist"));
}

TEST(BackgroundPresets, UnknownIdentifiersFallBackToTheFirstRow) {
    struct Case {
        std::string_view (*lookup)(std::string_view);
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {gradientPresetId, "midnight", "midnight"}, {gradientPresetId, "mist", "mist"},
        {gradientPresetId, "Midnight", "graphite"}, {gradientPresetId, "", "graphite"},
        {gradientPresetId, "navy", "graphite"},     {solidPresetId, "navy", "navy"},
        {solidPresetId, "white", "white"},          {solidPresetId, "midnight", "black"},
        {animatedPresetId, "twilight", "twilight"}, {animatedPresetId, "ember", "ember"},
        {animatedPresetId, "aurora", "nebula"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.lookup(c.id), c.expected);
    }
}

}  // namespace
}  // namespace vm
