#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "models/edit_document.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

class EditFile : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vm-edit-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path edit() const { return folder_ / kEditFileName; }
    fs::path backup() const { return folder_ / kEditBackupFileName; }
    void put(const fs::path& file, std::string_view bytes) const {
        ASSERT_TRUE(writeFileAtomically(file, bytes).ok());
    }
    std::string bytesOf(const fs::path& file) const {
        auto text = readFile(file);
        return text.ok() ? *text : "(unreadable)";
    }

    fs::path folder_;
};

// A document that holds every member and every kind of nested value.
const char* kFullEdit =
    R"({"zoomEnabled":true,)"
    R"("zoomSegments":[{"id":"11111111-2222-4333-8444-555555555555","start":1,"end":3.5,"scale":2,)"
    R"("targetX":640,"targetY":360},{"id":"11111111-2222-4333-8444-555555555556","start":8,)"
    R"("end":9,"scale":1.8}],)"
    R"("keptRanges":[{"id":"21111111-2222-4333-8444-555555555555","start":0,"end":4},)"
    R"({"id":"21111111-2222-4333-8444-555555555556","start":6,"end":12,"speed":1.5}],)"
    R"("musicPath":"\/usr\/share\/vellomark\/Music\/Calm - Tide.mp3","musicVolume":0.3,)"
    R"("layoutSegments":[{"id":"31111111-2222-4333-8444-555555555555","start":2,"end":5,)"
    R"("mode":"cameraOnly"}],"sceneTransition":0.6,)"
    R"("textSegments":[{"id":"41111111-2222-4333-8444-555555555555","start":0,"end":3,)"
    R"("text":"Welcome","subtext":"Part one","style":"lowerThird","anchor":"bottomLeft",)"
    R"("scale":1.2,"textColorHex":"#FFFFFF","bgColorHex":"#101010","bgOpacity":0.58,)"
    R"("posX":0.3,"posY":0.8,"animation":"rise"}],)"
    R"("blurRegions":[{"id":"51111111-2222-4333-8444-555555555555","start":1,"end":2,"x":10,)"
    R"("y":20,"width":300,"height":40,"style":"block","strength":1,"colorHex":"#17171B"}],)"
    R"("cameraBackdrop":"blur","cameraScene":"midnight",)"
    R"("style":{"background":{"image":{"_0":"\/home\/ann\/bg.png"}},"cameraShape":"circle",)"
    R"("cameraCircle":true,"aspect":"16:9"},)"
    R"("voiceovers":[{"id":"61111111-2222-4333-8444-555555555555","start":2,"end":6,)"
    R"("file":"voiceover\/take-61111111-2222-4333-8444-555555555555.m4a","fileOffset":0,)"
    R"("fileDuration":4,"volume":1,"originalVolume":0}]})";

TEST_F(EditFile, FullDocumentSurvivesReadWriteRead) {
    put(edit(), kFullEdit);
    auto first = readEditDocument(folder_);
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(first->has_value());
    ASSERT_TRUE(writeEditDocument(folder_, **first).ok());
    std::string written = bytesOf(edit());
    EXPECT_EQ(json::parse(written), json::parse(kFullEdit));
    auto second = readEditDocument(folder_);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(**second, **first);
}

TEST_F(EditFile, WritesCompactUpperCaseAndLeavesOutAbsentMembers) {
    EditDocument document;
    document.zoomEnabled = false;
    document.keptRanges = std::vector<KeptRange>{
        {*Uuid::parse("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"), 0, 5, std::nullopt}};
    ASSERT_TRUE(writeEditDocument(folder_, document).ok());
    EXPECT_EQ(bytesOf(edit()),
              R"({"keptRanges":[{"end":5.0,"id":"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D",)"
              R"("start":0.0}],"zoomEnabled":false,"zoomSegments":[]})");
}

TEST_F(EditFile, MembersReadAsTheEditorAppliesThem) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(const EditDocument&)> check;
    };
    const Case cases[] = {
        {"minimal document", R"({"zoomEnabled":true,"zoomSegments":[]})",
         [](const EditDocument& d) {
             EXPECT_FALSE(d.keptRanges.has_value());
             EXPECT_FALSE(d.style.has_value());
             EXPECT_FALSE(d.voiceovers.has_value());
         }},
        {"empty kept ranges stay empty",
         R"({"zoomEnabled":true,"zoomSegments":[],"keptRanges":[]})",
         [](const EditDocument& d) {
             ASSERT_TRUE(d.keptRanges.has_value());
             EXPECT_TRUE(d.keptRanges->empty());
         }},
        {"null optionals are absent",
         R"({"zoomEnabled":true,"zoomSegments":[],"keptRanges":null,"style":null,"musicPath":null})",
         [](const EditDocument& d) {
             EXPECT_FALSE(d.keptRanges.has_value());
             EXPECT_FALSE(d.style.has_value());
             EXPECT_FALSE(d.musicPath.has_value());
         }},
        {"unknown keys at every level are ignored",
         R"({"zoomEnabled":true,"zoomSegments":[],"future":{"x":1},"style":{"glow":2},)"
         R"("keptRanges":[{"id":"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D","start":0,"end":1,"n":0}]})",
         [](const EditDocument& d) {
             EXPECT_EQ(d.style, StyleDocument{});
             EXPECT_EQ(d.keptRanges->size(), 1u);
         }},
        {"whole numbers read as doubles",
         R"({"zoomEnabled":true,"zoomSegments":[],"musicVolume":1,"sceneTransition":2})",
         [](const EditDocument& d) {
             EXPECT_EQ(d.musicVolume, 1.0);
             EXPECT_EQ(d.sceneTransition, 2.0);
         }},
        {"capitalised backdrop is kept as text but ignored",
         R"({"zoomEnabled":true,"zoomSegments":[],"cameraBackdrop":"Blur"})",
         [](const EditDocument& d) {
             EXPECT_EQ(d.cameraBackdrop, "Blur");
             EXPECT_FALSE(d.cameraBackdropValue().has_value());
         }},
        {"known backdrop",
         R"({"zoomEnabled":true,"zoomSegments":[],"cameraBackdrop":"scene","cameraScene":"nope"})",
         [](const EditDocument& d) {
             EXPECT_EQ(d.cameraBackdropValue(), CameraBackdrop::scene);
             EXPECT_EQ(d.cameraScene, "nope");
         }},
        {"unknown style texts keep their defaults",
         R"({"zoomEnabled":true,"zoomSegments":[],"style":{"aspect":"2:1","windowFrame":"dark"}})",
         [](const EditDocument& d) {
             EXPECT_FALSE(d.style->aspectValue().has_value());
             EXPECT_FALSE(d.style->windowFrameValue().has_value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(edit(), c.text);
        auto document = readEditDocument(folder_);
        ASSERT_TRUE(document.ok()) << document.error().message;
        ASSERT_TRUE(document->has_value());
        c.check(**document);
    }
}

TEST_F(EditFile, NoFileIsNoDocumentAndNoError) {
    auto document = readEditDocument(folder_);
    ASSERT_TRUE(document.ok()) << document.error().message;
    EXPECT_FALSE(document->has_value());
    EXPECT_TRUE(preserveUnreadableEdit(folder_).ok());
    EXPECT_FALSE(fs::exists(backup()));
}

std::string deeplyNested() {
    return std::string(100000, '[') + std::string(100000, ']');
}

// Files that must give a clear error, never a crash, and stay on disk as they were.
const std::vector<std::pair<const char*, std::string>>& damagedCorpus() {
    static const std::vector<std::pair<const char*, std::string>> corpus{
        {"empty", ""},
        {"only white space", " \n\t "},
        {"truncated", std::string(kFullEdit).substr(0, 400)},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12)},
        {"invalid UTF-8 in a text",
         "{\"zoomEnabled\":true,\"zoomSegments\":[],\"musicPath\":\"\xc3\x28\"}"},
        {"null", "null"},
        {"an array", "[]"},
        {"a number", "42"},
        {"deeply nested", deeplyNested()},
        {"missing zoomSegments", R"({"zoomEnabled":true})"},
        {"null zoomEnabled", R"({"zoomEnabled":null,"zoomSegments":[]})"},
        {"zoomEnabled as text", R"({"zoomEnabled":"true","zoomSegments":[]})"},
        {"zoomSegments as object", R"({"zoomEnabled":true,"zoomSegments":{}})"},
        {"keptRanges as number", R"({"zoomEnabled":true,"zoomSegments":[],"keptRanges":3})"},
        {"number beyond double range",
         R"({"zoomEnabled":true,"zoomSegments":[],"musicVolume":1e400})"},
        {"musicVolume as text", R"({"zoomEnabled":true,"zoomSegments":[],"musicVolume":"0.3"})"},
        {"invalid identifier",
         R"({"zoomEnabled":true,"zoomSegments":[{"id":"zoom-1","start":0,"end":1,"scale":2}]})"},
        {"text style not a raw value",
         R"({"zoomEnabled":true,"zoomSegments":[],"textSegments":[{"id":)"
         R"("41111111-2222-4333-8444-555555555555","start":0,"end":1,"text":"a","style":"Title"}]})"},
        {"scene mode not a raw value",
         R"({"zoomEnabled":true,"zoomSegments":[],"layoutSegments":[{"id":)"
         R"("41111111-2222-4333-8444-555555555555","start":0,"end":1,"mode":"both "}]})"},
        {"narration without originalVolume",
         R"({"zoomEnabled":true,"zoomSegments":[],"voiceovers":[{"id":)"
         R"("41111111-2222-4333-8444-555555555555","start":0,"end":1,"fileOffset":0,"volume":1}]})"},
        {"background with two kinds",
         R"({"zoomEnabled":true,"zoomSegments":[],"style":{"background":{"none":{},"wallpaper":{}}}})"},
        {"style member of the wrong type",
         R"({"zoomEnabled":true,"zoomSegments":[],"style":{"cameraCircle":1}})"},
    };
    return corpus;
}

TEST_F(EditFile, DamagedFilesGiveClearErrorsAndStayUntouched) {
    for (const auto& [name, bytes] : damagedCorpus()) {
        SCOPED_TRACE(name);
        fs::remove(backup());
        put(edit(), bytes);
        auto document = readEditDocument(folder_);
        ASSERT_FALSE(document.ok());
        EXPECT_EQ(document.error().domain, Error::kDomain);
        EXPECT_NE(document.error().message.find("The saved edit “edit.json” couldn’t be read"),
                  std::string::npos)
            << document.error().message;
        EXPECT_EQ(bytesOf(edit()), bytes);
        EXPECT_FALSE(fs::exists(backup()));
    }
}

TEST_F(EditFile, SavingOverADamagedFileKeepsTheOriginalBytesOnce) {
    EditDocument fresh;
    fresh.keptRanges = std::vector<KeptRange>{{Uuid::random(), 0, 3, std::nullopt}};
    for (const auto& [name, bytes] : damagedCorpus()) {
        SCOPED_TRACE(name);
        fs::remove(backup());
        put(edit(), bytes);
        ASSERT_FALSE(readEditDocument(folder_).ok());
        ASSERT_TRUE(writeEditDocument(folder_, fresh).ok());
        EXPECT_EQ(bytesOf(backup()), bytes);
        auto saved = readEditDocument(folder_);
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(**saved, fresh);
        // Later saves, and a later damaged file, never replace the first one kept.
        ASSERT_TRUE(writeEditDocument(folder_, fresh).ok());
        put(edit(), "{");
        ASSERT_TRUE(writeEditDocument(folder_, fresh).ok());
        EXPECT_EQ(bytesOf(backup()), bytes);
    }
}

TEST_F(EditFile, PreservingRightAfterAFailedReadKeepsTheFileInPlaceToo) {
    put(edit(), "{\"zoomEnabled\":tru");
    ASSERT_TRUE(preserveUnreadableEdit(folder_).ok());
    EXPECT_EQ(bytesOf(backup()), "{\"zoomEnabled\":tru");
    EXPECT_EQ(bytesOf(edit()), "{\"zoomEnabled\":tru");
}

TEST_F(EditFile, ReadableFilesAreNotCopied) {
    put(edit(), kFullEdit);
    ASSERT_TRUE(preserveUnreadableEdit(folder_).ok());
    ASSERT_TRUE(writeEditDocument(folder_, EditDocument{}).ok());
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(EditFile, ADamagedFileThatCannotBeCopiedIsNotReplaced) {
    // A folder in place of the file: it can be neither read nor copied, so no new edit may
    // take its place.
    fs::create_directory(edit());
    ASSERT_FALSE(readEditDocument(folder_).ok());
    auto written = writeEditDocument(folder_, EditDocument{});
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().message.find("couldn’t be kept"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(edit()));
}

TEST_F(EditFile, ALinkLeadingNowhereIsUnreadableNotMissing) {
    fs::create_symlink(folder_ / "gone.json", edit());
    EXPECT_FALSE(readEditDocument(folder_).ok());
}

TEST_F(EditFile, NumberThatIsNotFiniteWritesNothing) {
    put(edit(), kFullEdit);
    EditDocument document;
    document.musicVolume = std::numeric_limits<double>::infinity();
    auto written = writeEditDocument(folder_, document);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, json::kEncodeErrorCode);
    EXPECT_EQ(bytesOf(edit()), kFullEdit);
}

TEST_F(EditFile, FailedWriteKeepsThePreviousFileWhole) {
    put(edit(), kFullEdit);
    auto previous = readEditDocument(folder_);
    ASSERT_TRUE(previous.ok());
    EditDocument big = **previous;
    big.musicPath = std::string(64 * 1024, 'x');
    // Limit the size of files this process may write, so the write fails part way even
    // for root; the signal such a write raises is ignored so the call returns an error.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = writeEditDocument(folder_, big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(bytesOf(edit()), kFullEdit);
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_EQ(entry.path().filename(), kEditFileName) << "left behind: " << entry.path();
    }
}

TEST_F(EditFile, KeptRangesAreClampedToTheRecordingAsTheyAreRead) {
    using Range = std::pair<double, double>;
    struct Case {
        const char* name;
        const char* ranges;  // the stored "keptRanges" list
        size_t stored;       // how many ranges it holds
        std::vector<Range> read;
    };
    const Case cases[] = {
        {"the whole number line",
         R"([{"id":"00000000-0000-4000-8000-000000000002","start":-1e308,"end":1e308}])",
         1,
         {{0, 2}}},
        {"before the start beside the whole",
         R"([{"id":"00000000-0000-4000-8000-000000000001","start":-10,"end":-1},)"
         R"({"id":"00000000-0000-4000-8000-000000000002","start":0,"end":2}])",
         2,
         {{0, 2}}},
        {"across the end, then past it",
         R"([{"id":"00000000-0000-4000-8000-000000000001","start":1.5,"end":7},)"
         R"({"id":"00000000-0000-4000-8000-000000000002","start":3,"end":4}])",
         2,
         {{1.5, 2}}},
        {"reversed and inside",
         R"([{"id":"00000000-0000-4000-8000-000000000001","start":1,"end":0.5},)"
         R"({"id":"00000000-0000-4000-8000-000000000002","start":0.25,"end":1.25,"speed":2}])",
         2,
         {{0.25, 1.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string(R"({"zoomEnabled":true,"zoomSegments":[],"keptRanges":)") + c.ranges + "}";
        put(edit(), text);
        auto document = readEditDocument(folder_, 2.0);
        ASSERT_TRUE(document.ok()) << document.error().message;
        ASSERT_TRUE(document->has_value() && (*document)->keptRanges);
        std::vector<Range> read;
        for (const KeptRange& range : *(*document)->keptRanges)
            read.emplace_back(range.start, range.end);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(bytesOf(edit()), text) << "the file keeps what it holds";
        auto stored = readEditDocument(folder_);
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ((*stored)->keptRanges->size(), c.stored)
            << "read without the recording's length, the ranges are as stored";
    }
}

}  // namespace
}  // namespace vm
