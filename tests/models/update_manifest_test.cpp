#include "models/update_manifest.h"

#include <gtest/gtest.h>

#include "base/json_coder.h"
#include "models/release_notes.h"

namespace vm {
namespace {

TEST(UpdateManifest, VersionsCompareByNumberedParts) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"1.2.1", "1.2", true},
        {"1.10", "1.9", true},      {"1.9", "1.10", false},    {"0.9.5", "0.9.4", true},
        {"0.9.4", "0.9.4", false},  {"0.9.3", "0.9.4", false}, {"2-beta", "1", false},
        {"1.3-beta", "1.2", false}, {"v2", "1", false},        {"1..3", "1.2", true},
        {"+2", "1", true},          {"-1", "0", false},        {"0", "-1", true},
        {"", "0.0.0", false},       {"0.0.1", "", true},       {"99999999999999999999", "1", false},
        {"1.0.0.1", "1", true},     {"1. 2", "1.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(isNewerVersion(c.a, c.b), c.newer);
    }
}

TEST(UpdateManifest, RequiredMembersAndTypes) {
    const auto full = parseUpdateManifest(
        R"({"version":"0.9.5","url":"https://x.test/d","date":"1 Dec 2026","notes":["a","b"],"size":3})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, "0.9.5");
    EXPECT_EQ(full->url, "https://x.test/d");
    EXPECT_EQ(full->date, "1 Dec 2026");
    EXPECT_EQ(full->notes, (std::vector<std::string>{"a", "b"}));

    const auto bare = parseUpdateManifest(R"({"version":"0.9.5","url":"u","date":null})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->date);
    EXPECT_FALSE(bare->notes);

    for (const char* bad :
         {"", "{nope", "[]", R"({"url":"u"})", R"({"version":"1"})", R"({"version":1,"url":"u"})",
          R"({"version":"1","url":"u","notes":"x"})", R"({"version":"1","url":"u","notes":[1]})",
          R"({"version":"1","url":"u","date":5})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseUpdateManifest(bad));
    }
    // An unknown member is ignored, unless it nests past the coder's limit.
    auto nested = [](size_t arrays) {
        return R"({"version":"1","url":"u","extra":)" + std::string(arrays, '[') +
               std::string(arrays, ']') + "}";
    };
    EXPECT_TRUE(parseUpdateManifest(nested(json::kMaxDepth - 1)));
    EXPECT_FALSE(parseUpdateManifest(nested(json::kMaxDepth)));
    EXPECT_FALSE(parseUpdateManifest(nested(10'000'000)));
}

TEST(ReleaseNotes, NewestFirstWithUniqueVersions) {
    const auto& notes = ReleaseNotes::all();
    ASSERT_EQ(notes.size(), 14u);
    EXPECT_EQ(notes.front().version, "0.9.4");
    EXPECT_EQ(notes.back().version, "0.1.0");
    for (std::size_t i = 1; i < notes.size(); ++i) {
        SCOPED_TRACE(notes[i].version);
        EXPECT_TRUE(isNewerVersion(notes[i - 1].version, notes[i].version));
        EXPECT_FALSE(notes[i].highlights.empty());
    }
}

}  // namespace
}  // namespace vm
