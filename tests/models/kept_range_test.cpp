#include <gtest/gtest.h>

#include "models/kept_range.h"

namespace vm {
namespace {

TEST(KeptRangeJson, ReadsAndWritesItsFourKeys) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char* written;  // what encoding the decoded range gives; nullptr: same as text
    };
    const Case cases[] = {
        {"with speed",
         R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1.5,"end":3,"speed":2})", true,
         nullptr},
        {"without speed", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":0,"end":12})",
         true, nullptr},
        {"null speed is absent",
         R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","start":0,"end":2,"speed":null,"x":[1]})",
         true, R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":0,"end":2})"},
        {"missing end", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":0})", false, ""},
        {"start as text", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":"0","end":1})",
         false, ""},
        {"speed as text",
         R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":0,"end":1,"speed":"2"})", false,
         ""},
        {"bad identifier", R"({"id":"clip-1","start":0,"end":1})", false, ""},
        {"null identifier", R"({"id":null,"start":0,"end":1})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto range = json::decodeDocument<KeptRange>(c.text);
        ASSERT_EQ(range.ok(), c.ok) << (range.ok() ? "" : range.error().message);
        if (!c.ok)
            continue;
        auto text = json::encodeDocument(*range);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(json::parse(*text), json::parse(c.written ? c.written : c.text)) << *text;
    }
}

}  // namespace
}  // namespace vm
