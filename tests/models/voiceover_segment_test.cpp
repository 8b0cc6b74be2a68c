#include <gtest/gtest.h>

#include "models/voiceover_segment.h"

namespace vm {
namespace {

const std::string kId = R"("id":"3C4B5A69-7887-4695-A4B3-C2D1E0F10213")";

TEST(VoiceoverSegment, Json) {
    struct Case {
        const char* name;
        std::string members;
        const char* failure;  // nullptr: decodes and writes back the same members
    };
    const Case cases[] = {
        {"take",
         R"(,"start":2,"end":6,"file":"voiceover\/take-3C4B5A69-7887-4695-A4B3-C2D1E0F10213.m4a",)"
         R"("fileOffset":0.25,"fileDuration":4.5,"volume":1,"originalVolume":0)",
         nullptr},
        {"mute section", R"(,"start":2,"end":6,"fileOffset":0,"volume":1,"originalVolume":0.25)",
         nullptr},
        {"negative offset", R"(,"start":2,"end":6,"fileOffset":-1.5,"volume":1,"originalVolume":1)",
         nullptr},
        {"missing originalVolume", R"(,"start":2,"end":6,"fileOffset":0,"volume":1)",
         "originalVolume"},
        {"missing volume", R"(,"start":2,"end":6,"fileOffset":0,"originalVolume":0)", "volume"},
        {"missing fileOffset", R"(,"start":2,"end":6,"volume":1,"originalVolume":0)", "fileOffset"},
        {"file as number",
         R"(,"start":2,"end":6,"file":3,"fileOffset":0,"volume":1,)"
         R"("originalVolume":0)",
         "expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "{" + kId + c.members + "}";
        auto segment = json::decodeDocument<VoiceoverSegment>(text);
        if (c.failure) {
            ASSERT_FALSE(segment.ok());
            EXPECT_NE(segment.error().message.find(c.failure), std::string::npos);
            continue;
        }
        ASSERT_TRUE(segment.ok()) << segment.error().message;
        auto written = json::encodeDocument(*segment);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(json::parse(*written), json::parse(text));
    }
}

TEST(VoiceoverSegment, FileResolvesOnlyInsideTheNarrationFolder) {
    struct Case {
        std::optional<std::string> file;
        const char* resolved;  // relative to the recording folder; nullptr: treated as missing
    };
    const Case cases[] = {
        {"voiceover/take-1.m4a", "voiceover/take-1.m4a"},
        {"voiceover/import-2.wav", "voiceover/import-2.wav"},
        {"voiceover/..take.m4a", "voiceover/..take.m4a"},
        {std::nullopt, nullptr},
        {"", nullptr},
        {"voiceover/", nullptr},
        {"voiceover/.", nullptr},
        {"voiceover/..", nullptr},
        {"voiceover/../capture.mov", nullptr},
        {"voiceover/../../../../etc/passwd", nullptr},
        {"voiceover/sub/take.m4a", nullptr},
        {"voiceover//take.m4a", nullptr},
        {"../voiceover/take.m4a", nullptr},
        {"./voiceover/take.m4a", nullptr},
        {"/home/ann/take.m4a", nullptr},
        {"/voiceover/take.m4a", nullptr},
        {"take.m4a", nullptr},
        {"Voiceover/take.m4a", nullptr},
        {"cursors/0.png", nullptr},
        {std::string("voiceover/take\0/../x", 20), nullptr},
    };
    const std::filesystem::path folder = "/videos/Vellomark/2026-01-02 10.00.00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.value_or("(absent)"));
        VoiceoverSegment segment;
        segment.file = c.file;
        auto path = voiceoverFilePath(folder, segment);
        if (!c.resolved) {
            EXPECT_FALSE(path.has_value()) << *path;
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, folder / c.resolved);
        EXPECT_EQ(path->parent_path(), folder / "voiceover");
    }
}

TEST(VoiceoverSegment, EqualityCoversOptionalMembers) {
    VoiceoverSegment a{Uuid::random(), 1, 2, std::nullopt, 0, std::nullopt, 1, 0};
    VoiceoverSegment b = a;
    EXPECT_EQ(a, b);
    b.fileDuration = 1;
    EXPECT_NE(a, b);
    b = a;
    b.file = "voiceover/take.m4a";
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vm
