#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/json_coder.h"

namespace vm {

enum class Shade { light, dark };

template <>
struct json::EnumTable<Shade> {
    static constexpr std::array<std::pair<Shade, const char*>, 2> kEntries{
        {{Shade::light, "light"}, {Shade::dark, "dark"}}};
};

namespace {

struct Sample {
    Uuid id;
    std::int64_t count = 0;
    double level = 0;
    Date createdAt;
    std::string label;
    std::optional<Shade> shade;
    std::optional<json::Bytes> payload;
    std::vector<double> values;

    static Sample decode(const json::ObjectReader& r) {
        return {r.required<Uuid>("id"),
                r.required<std::int64_t>("count"),
                r.required<double>("level"),
                r.required<Date>("createdAt"),
                r.required<std::string>("label"),
                r.optional<Shade>("shade"),
                r.optional<json::Bytes>("payload"),
                r.optionalOr<std::vector<double>>("values", {})};
    }
    void encode(json::ObjectWriter& w) const {
        w.set("id", id);
        w.set("count", count);
        w.set("level", level);
        w.set("createdAt", createdAt);
        w.set("label", label);
        w.set("shade", shade);
        w.set("payload", payload);
        w.set("values", values);
    }
    bool operator==(const Sample&) const = default;
};

const char* kValid =
    R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","count":3,"level":0.5,"createdAt":100,)"
    R"("label":"a/b","unknown":{"x":[1,2]},"payload":"AAEC"})";

TEST(JsonCoder, ReadsValidDocumentAndIgnoresUnknownMembers) {
    auto sample = json::decodeDocument<Sample>(kValid);
    ASSERT_TRUE(sample.ok()) << sample.error().message;
    EXPECT_EQ(sample->id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(sample->count, 3);
    EXPECT_EQ(sample->createdAt.sinceReferenceDate, 100.0);
    EXPECT_EQ(sample->label, "a/b");
    EXPECT_FALSE(sample->shade.has_value());
    EXPECT_EQ(sample->payload->data, (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(JsonCoder, WritesCompactUpperCaseEscapedAndLeavesOutAbsentMembers) {
    auto sample = json::decodeDocument<Sample>(kValid);
    ASSERT_TRUE(sample.ok());
    auto text = json::encodeDocument(*sample);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->find(' '), std::string::npos);
    EXPECT_NE(text->find("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), std::string::npos);
    EXPECT_NE(text->find(R"("label":"a\/b")"), std::string::npos);
    EXPECT_EQ(text->find("shade"), std::string::npos);
    EXPECT_EQ(text->find("null"), std::string::npos);
    EXPECT_EQ(text->find("unknown"), std::string::npos);
    auto again = json::decodeDocument<Sample>(*text);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, *sample);
}

TEST(JsonCoder, StrictReadingFailsTheWholeDocument) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"null optional is absent",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":1,"level":1,"createdAt":0,"label":"","shade":null})",
         true},
        {"whole float in integer member",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":2.0,"level":1,"createdAt":0,"label":""})",
         true},
        {"fractional integer",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":2.5,"level":1,"createdAt":0,"label":""})",
         false},
        {"integer beyond 64 bits",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":18446744073709551615,"level":1,"createdAt":0,"label":""})",
         false},
        {"integer as text",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":"2","level":1,"createdAt":0,"label":""})",
         false},
        {"missing required",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","level":1,"createdAt":0,"label":""})",
         false},
        {"null required",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":null,"level":1,"createdAt":0,"label":""})",
         false},
        {"bad uuid", R"({"id":"not-a-uuid","count":1,"level":1,"createdAt":0,"label":""})", false},
        {"unknown enumeration text",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":1,"level":1,"createdAt":0,"label":"","shade":"dim"})",
         false},
        {"bool for number",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":1,"level":true,"createdAt":0,"label":""})",
         false},
        {"bad base64",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":1,"level":1,"createdAt":0,"label":"","payload":"%%"})",
         false},
        {"array for object", "[]", false},
        {"empty text", "", false},
        {"truncated", R"({"id":"E621E1F8-C36C)", false},
        {"garbage", "\x01\x02garbage", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = json::decodeDocument<Sample>(c.text);
        EXPECT_EQ(result.ok(), c.ok);
        if (!result.ok()) {
            EXPECT_EQ(result.error().domain, "Vellomark");
            EXPECT_EQ(result.error().code, json::kDecodeErrorCode);
            EXPECT_FALSE(result.error().message.empty());
        }
    }
}

// Nesting is refused past the limit, where the bracket that crosses it opens, whatever
// follows: a text of ten million brackets costs no more than a short one.
TEST(JsonCoder, NestingPastTheLimitIsRefusedWithATextThatSaysSo) {
    // The document's own object is the first level; an unknown member adds its arrays.
    auto nested = [](size_t arrays, bool closed) {
        return R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":1,"level":1,)"
               R"("createdAt":0,"label":"","unknown":)" +
               std::string(arrays, '[') + (closed ? std::string(arrays, ']') + "}" : "");
    };
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"at the limit", nested(json::kMaxDepth - 1, true), true},
        {"one level past it", nested(json::kMaxDepth, true), false},
        {"ten million levels", nested(10'000'000, true), false},
        {"ten million levels, never closed", nested(10'000'000, false), false},
        {"ten million levels at the root", std::string(10'000'000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = json::decodeDocument<Sample>(c.text);
        EXPECT_EQ(result.ok(), c.ok);
        if (!result.ok()) {
            EXPECT_EQ(result.error().code, json::kDecodeErrorCode);
            EXPECT_NE(result.error().message.find("more than " + std::to_string(json::kMaxDepth) +
                                                  " levels deep"),
                      std::string::npos)
                << result.error().message;
        }
    }
}

TEST(JsonCoder, IntegersOutside64BitsFailWithATextThatSaysSo) {
    struct Case {
        const char* count;
        std::optional<std::int64_t> value;  // absent: the document fails
    };
    const Case cases[] = {
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775809", std::nullopt},  // rounds to -2^63 as a double
        {"-9223372036854776833", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-1e19", std::nullopt},
        {"1e300", std::nullopt},
        {"-4.0e18", -4'000'000'000'000'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto result = json::decodeDocument<Sample>(
            std::string(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","count":)") + c.count +
            R"(,"level":1,"createdAt":0,"label":""})");
        if (c.value) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->count, *c.value);
        } else {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().message.find("integer does not fit 64 bits"),
                      std::string::npos)
                << result.error().message;
        }
    }
}

TEST(JsonCoder, EncodingNonFiniteNumberFails) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Sample sample;
        sample.level = bad;
        auto text = json::encodeDocument(sample);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().code, json::kEncodeErrorCode);
    }
}

TEST(JsonCoder, LenientEnumKeepsUnknownTextAbsent) {
    auto value = json::parse(R"({"a":"dark","b":"dim","c":3})");
    json::ObjectReader reader(value, "");
    EXPECT_EQ(reader.lenientEnum<Shade>("a"), Shade::dark);
    EXPECT_EQ(reader.lenientEnum<Shade>("b"), std::nullopt);
    EXPECT_EQ(reader.lenientEnum<Shade>("missing"), std::nullopt);
    EXPECT_THROW(reader.lenientEnum<Shade>("c"), json::DecodeError)
        << "a wrong JSON type still fails";
}

}  // namespace
}  // namespace vm
