#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/date.h"
#include "base/uuid.h"

namespace vm {
namespace {

TEST(Uuid, TextIsUpperCaseAndRoundTrips) {
    for (int i = 0; i < 100; ++i) {
        Uuid id = Uuid::random();
        std::string text = id.text();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4') << "version 4 identifiers";
        for (char c : text)
            EXPECT_FALSE(c >= 'a' && c <= 'z') << text;
        EXPECT_EQ(Uuid::parse(text), id);
    }
}

TEST(Uuid, ParseAcceptsLowerCaseAndRejectsMalformedText) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5G", false},
        {"E621E1F8-C36C-495A-93FC0-C247A3E6E5F", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Uuid::parse(c.text).has_value(), c.valid);
    }
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
    struct Case {
        std::string plain;
        std::string coded;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        std::vector<std::uint8_t> bytes(c.plain.begin(), c.plain.end());
        EXPECT_EQ(base64::encode(bytes), c.coded);
        EXPECT_EQ(base64::decode(c.coded), bytes);
    }
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zm9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64::decode(bad).has_value());
    }
}

TEST(Date, CountsSecondsSince2001) {
    EXPECT_EQ(Date::fromUnix(978307200.0).sinceReferenceDate, 0.0);
    Date d{123.5};
    EXPECT_DOUBLE_EQ(Date::fromSystem(d.systemTime()).sinceReferenceDate, 123.5);
}

}  // namespace
}  // namespace vm
