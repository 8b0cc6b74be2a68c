#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file_io.h"
#include "base/paths.h"
#include "support/special_files.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vm-file-io-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

using FileIo = TempFolder;

TEST_F(FileIo, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    auto file = folder_ / "edit.json";
    ASSERT_TRUE(writeFileAtomically(file, "first").ok());
    ASSERT_TRUE(writeFileAtomically(file, "second, longer").ok());
    EXPECT_EQ(readFile(file).value(), "second, longer");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A target whose name takes all 255 bytes a folder allows still stages: the temporary name
// beside it is cut to fit, between whole characters, and keeps the extension.
TEST_F(FileIo, AStagedFileOfTheLongestNameCommits) {
    std::string letters = "xy";  // then 83 letters of three bytes
    for (int i = 0; i < 83; ++i)
        letters += "\u6F22";
    struct Case {
        const char* name;
        std::string stem;  // 251 bytes
    };
    const Case cases[] = {{"ASCII", std::string(251, 'a')}, {"three-byte letters", letters}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder_ / (c.stem + ".mp4");
        ASSERT_EQ(target.filename().string().size(), 255u);
        auto staged = StagedFile::create(target);
        ASSERT_TRUE(staged) << staged.error().message;
        // "." + the stem as kept + "-" + six letters + ".mp4"
        const std::string temporary = staged->path().filename().string();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(staged->path().extension(), ".mp4");
        const std::string kept = temporary.substr(1, temporary.size() - 12);
        EXPECT_EQ(c.stem.compare(0, kept.size(), kept), 0) << temporary;
        EXPECT_NE(static_cast<unsigned char>(c.stem[kept.size()]) & 0xC0, 0x80)
            << "cut inside a letter";
        std::ofstream(staged->path()) << "movie";
        ASSERT_TRUE(staged->commit());
        EXPECT_EQ(readFile(target).value(), "movie");
        fs::remove(target);
    }
}

TEST_F(FileIo, FailedAtomicWriteKeepsThePreviousFile) {
    auto file = folder_ / "edit.json";
    ASSERT_TRUE(writeFileAtomically(file, "kept").ok());
    // A file-size limit makes the write fail part way, even for root; the signal such a
    // write raises is ignored so the call returns an error instead.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = writeFileAtomically(file, std::string(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, kFileWriteErrorCode);
    EXPECT_EQ(readFile(file).value(), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(FileIo, WriteIntoMissingFolderFailsCleanly) {
    auto result = writeFileAtomically(folder_ / "missing" / "x.json", "data");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("x.json"), std::string::npos);
}

TEST_F(FileIo, ReadsWholeFilesOfAnySizeAndThoseThatReportNone) {
    auto contentsOf = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string large(200'003, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 % 251);
    }
    for (const std::string& text : {std::string(), std::string("one line\n"), large}) {
        SCOPED_TRACE(text.size());
        ASSERT_TRUE(writeFileAtomically(folder_ / "file", text));
        EXPECT_EQ(readFile(folder_ / "file").value(), text);
    }
    // The kernel's files report a size of 0 and still have contents.
    const fs::path status = "/proc/self/status";
    auto read = readFile(status);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->empty());
    EXPECT_EQ(read->substr(0, 5), contentsOf(status).substr(0, 5));
}

TEST_F(FileIo, ReadingMissingFileIsAnError) {
    auto result = readFile(folder_ / "nothing");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, kFileReadErrorCode);
}

TEST_F(FileIo, SpecialFilesAreRefusedAtOnceAndNamedForWhatTheyAre) {
    using namespace std::chrono_literals;
    const fs::path file = folder_ / "events.json";
    for (const auto& c : testing::specialFileCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::makeSpecialFile(file, c.kind));
        const auto expectRefused = [&](const Error& error) {
            EXPECT_EQ(error.code, kFileReadErrorCode);
            EXPECT_NE(error.message.find("events.json"), std::string::npos) << error.message;
            EXPECT_NE(error.message.find(c.mentions), std::string::npos) << error.message;
        };
        EXPECT_TRUE(testing::returnsWithin(
            10s,
            [&] {
                auto read = readFile(file);
                ASSERT_FALSE(read.ok());
                expectRefused(read.error());
                bool handedAPiece = false;
                auto pieces = readFilePieces(file, [&](std::string_view) {
                    handedAPiece = true;
                    return true;
                });
                ASSERT_FALSE(pieces.ok());
                expectRefused(pieces.error());
                EXPECT_FALSE(handedAPiece);
                auto regular = requireRegularFile(file);
                ASSERT_FALSE(regular.ok());
                expectRefused(regular.error());
                auto copied = copyFile(file, folder_ / "copy");
                ASSERT_FALSE(copied.ok());
                EXPECT_NE(copied.error().message.find(c.mentions), std::string::npos);
                EXPECT_FALSE(fs::exists(folder_ / "copy"));
            },
            {file}));
    }
}

TEST_F(FileIo, ReadsStopAtTheCallersLimit) {
    const fs::path file = folder_ / "name.txt";
    ASSERT_TRUE(writeFileAtomically(file, std::string(1000, 'n')));
    EXPECT_EQ(readFile(file, 1000).value().size(), 1000u);
    auto over = readFile(file, 999);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().code, kFileReadErrorCode);
    EXPECT_NE(over.error().message.find("“name.txt” couldn’t be read: it is larger than 999 bytes"),
              std::string::npos)
        << over.error().message;
    // A file that states no size is cut off as it is read.
    auto status = readFile("/proc/self/status", 64);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("larger than 64 bytes"), std::string::npos);
}

TEST_F(FileIo, PiecesComeInOrderUntilTheReaderHasEnough) {
    const fs::path file = folder_ / "log";
    std::string text(300'000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(writeFileAtomically(file, text));
    std::string whole;
    ASSERT_TRUE(readFilePieces(file, [&](std::string_view piece) {
        whole += piece;
        return true;
    }));
    EXPECT_EQ(whole, text);
    int pieces = 0;
    ASSERT_TRUE(readFilePieces(file, [&](std::string_view) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
}

using Paths = TempFolder;

TEST_F(Paths, FollowXdgFolders) {
    setenv("HOME", folder_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(paths::recordingsRoot(), folder_ / "Videos" / "Vellomark");
    EXPECT_EQ(paths::applicationSupport(), folder_ / ".local/share/Vellomark");

    fs::create_directories(folder_ / ".config");
    std::ofstream(folder_ / ".config/user-dirs.dirs")
        << "# comment\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n";
    EXPECT_EQ(paths::recordingsRoot(), folder_ / "Filme" / "Vellomark");
    std::ofstream(folder_ / ".config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"/srv/clips\"\n";
    EXPECT_EQ(paths::recordingsRoot(), fs::path("/srv/clips/Vellomark"));

    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    EXPECT_EQ(paths::applicationSupport(), folder_ / "data" / "Vellomark");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vm
