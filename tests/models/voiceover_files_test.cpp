#include <gtest/gtest.h>

#include <algorithm>

#include "base/file_io.h"
#include "models/voiceover_files.h"
#include "temp_folder.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using OrphanTakes = testing::TempFolderTest;

const Uuid kId = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

TEST(NarrationFileNames, TakesAndImports) {
    EXPECT_EQ(takeFileName(kId), "take-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a");
    EXPECT_EQ(voiceoverRelativePath(takeFileName(kId)),
              "voiceover/take-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.m4a");
    struct Case {
        const char* source;
        const char* extension;
    };
    const Case cases[] = {
        {"/home/me/Narration.WAV", "wav"},
        {"/home/me/voice.Final.Mp3", "mp3"},
        {"/home/me/voice", "m4a"},
        {"/home/me/.hidden", "m4a"},
        {"/home/me/dots./", "m4a"},
        {"/home/me/a.b/voice", "m4a"},
        {"take.aiff", "aiff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(importFileName(kId, c.source),
                  "import-E621E1F8-C36C-495A-93FC-0C247A3E6E5F." + std::string(c.extension));
    }
}

std::vector<std::string> remaining(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OrphanTakes, KeepsOnlyFilesThatASegmentNames) {
    struct Case {
        const char* name;
        std::vector<std::string> keeping;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"no segments", {}, {}},
        {"named by relative path",
         {"voiceover/take-A.m4a", "voiceover/import-C.wav"},
         {"import-C.wav", "take-A.m4a"}},
        {"compared by file name only",
         {"take-B.m4a", "elsewhere/import-C.wav"},
         {"import-C.wav", "take-B.m4a"}},
        {"unknown names protect nothing", {"voiceover/take-Z.m4a", ""}, {}},
        {"everything named",
         {"take-A.m4a", "take-B.m4a", "import-C.wav", ".partial", "old"},
         {".partial", "import-C.wav", "old", "take-A.m4a", "take-B.m4a"}},
    };
    const fs::path voiceover = folder_ / "voiceover";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file :
             {"take-A.m4a", "take-B.m4a", "import-C.wav", ".partial", "old/take-D.m4a"}) {
            fs::create_directories((voiceover / file).parent_path());
            ASSERT_TRUE(writeFileAtomically(voiceover / file, "audio").ok());
        }
        removeOrphanTakes(folder_, c.keeping);
        EXPECT_EQ(remaining(voiceover), c.left);
    }
}

TEST_F(OrphanTakes, MissingFolderOrLinkedFolderIsLeftAlone) {
    removeOrphanTakes(folder_, {});
    EXPECT_FALSE(fs::exists(folder_ / "voiceover"));

    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_TRUE(writeFileAtomically(elsewhere / "precious.txt", "keep me").ok());
    fs::create_directories(folder_ / "recording");
    fs::create_directory_symlink(elsewhere, folder_ / "recording" / "voiceover");
    removeOrphanTakes(folder_ / "recording", {});
    EXPECT_EQ(readFile(elsewhere / "precious.txt").value(), "keep me");

    ASSERT_TRUE(writeFileAtomically(folder_ / "file-recording", "").ok());
    removeOrphanTakes(folder_ / "file-recording", {});
}

using NarrationImport = testing::TempFolderTest;

TEST_F(NarrationImport, CopiesTheFileUnderAnImportNameOrLeavesNothing) {
    const fs::path source = folder_ / "Intro.MP3";
    ASSERT_TRUE(writeFileAtomically(source, "ID3 not really sound"));
    const fs::path recording = folder_ / "recording";
    auto copied = copyNarrationImport(recording, source);
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_TRUE(copied->starts_with("voiceover/import-"));
    EXPECT_TRUE(copied->ends_with(".mp3"));
    EXPECT_EQ(readFile(recording / *copied).value(), "ID3 not really sound");
    EXPECT_EQ(remaining(recording / "voiceover").size(), 1u);

    auto missing = copyNarrationImport(recording, folder_ / "gone.wav");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error().message.empty());
    EXPECT_EQ(remaining(recording / "voiceover").size(), 1u) << "nothing half-copied stays";
}

}  // namespace
}  // namespace vm
