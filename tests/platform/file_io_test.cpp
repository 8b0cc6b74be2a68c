#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/file_io.h"
#include "base/paths.h"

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
