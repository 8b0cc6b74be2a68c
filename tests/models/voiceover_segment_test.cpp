#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

TEST(VoiceoverSegment, ALinkIsFollowedOnlyIntoTheNarrationFolder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vm-links-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path recording = root / "recording";
    fs::create_directories(recording / "voiceover");
    fs::create_directories(root / "elsewhere");
    for (const fs::path& file : {recording / "voiceover" / "take.m4a", recording / "capture.mov",
                                 root / "elsewhere" / "secret.m4a"})
        std::ofstream(file) << "x";
    fs::create_symlink("take.m4a", recording / "voiceover" / "same.m4a");
    fs::create_symlink("../../elsewhere/secret.m4a", recording / "voiceover" / "out.m4a");
    fs::create_symlink(root / "elsewhere" / "secret.m4a", recording / "voiceover" / "abs.m4a");
    fs::create_symlink("../capture.mov", recording / "voiceover" / "up.m4a");
    fs::create_symlink("../../elsewhere/later.m4a", recording / "voiceover" / "dangling.m4a");
    // A recording whose narration folder is itself a link out of it.
    fs::create_directories(root / "linked");
    fs::create_directory_symlink("../elsewhere", root / "linked" / "voiceover");
    struct Case {
        fs::path folder;
        const char* file;
        bool followed;
    };
    const Case cases[] = {
        {recording, "voiceover/take.m4a", true},
        {recording, "voiceover/missing.m4a", true},
        {recording, "voiceover/same.m4a", true},
        {recording, "voiceover/out.m4a", false},
        {recording, "voiceover/abs.m4a", false},
        {recording, "voiceover/up.m4a", false},
        {recording, "voiceover/dangling.m4a", false},
        {root / "linked", "voiceover/secret.m4a", false},
        {root / "linked", "voiceover/missing.m4a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.filename().string() + " " + c.file);
        VoiceoverSegment segment;
        segment.file = c.file;
        auto path = voiceoverFilePath(c.folder, segment);
        EXPECT_EQ(path.has_value(), c.followed);
        if (path) {
            EXPECT_EQ(*path, c.folder / c.file);
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace vm
