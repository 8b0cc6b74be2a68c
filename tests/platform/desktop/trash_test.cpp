// The Trash in the freedesktop layout, in homes and drives made at test time: what lands
// where, under which name, with which record, and that a name's bytes are kept as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/small_disk.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/trash.h"
#include "support/environment_override.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A recording folder holding one file that says which folder it is.
void makeFolder(const fs::path& folder, const std::string& mark) {
    fs::create_directories(folder);
    std::ofstream(folder / "capture.mov") << mark;
}

class TrashTest : public ::testing::Test {
  protected:
    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "share").string()};
    fs::path trash() const { return dir_ / "share" / "Trash"; }
};

TEST_F(TrashTest, TakesTheFolderByItsOwnBytesAndRecordsWhereItCameFrom) {
    // "\xFF" is no UTF-8; text made of its bytes spells it U+FFFD, the other folder's name.
    const std::string raw = "2025-03-09 14.05.07 \xFF";
    const std::string spelled = "2025-03-09 14.05.07 \uFFFD";
    const fs::path root = dir_ / "Videos" / "Vellomark";
    makeFolder(root / raw, "raw");
    makeFolder(root / spelled, "spelled");

    ASSERT_TRUE(moveToTrash(root / raw));
    EXPECT_FALSE(fs::exists(root / raw));
    EXPECT_EQ(contentsOf(root / spelled / "capture.mov"), "spelled");
    EXPECT_EQ(contentsOf(trash() / "files" / raw / "capture.mov"), "raw");
    const std::string record = contentsOf(trash() / "info" / (raw + ".trashinfo"));
    const std::string where = "Path=" + (root / "").string() + "2025-03-09%2014.05.07%20%FF\n";
    EXPECT_EQ(record.rfind("[Trash Info]\n" + where + "DeletionDate=", 0), 0u) << record;
    EXPECT_EQ(record.size(),
              ("[Trash Info]\n" + where + "DeletionDate=2025-03-09T14:05:07\n").size());

    // A name the Trash holds already gets a number; the other folder goes under its own.
    makeFolder(root / raw, "raw again");
    ASSERT_TRUE(moveToTrash(root / raw));
    EXPECT_EQ(contentsOf(trash() / "files" / (raw + " (2)") / "capture.mov"), "raw again");
    EXPECT_TRUE(fs::exists(trash() / "info" / (raw + " (2).trashinfo")));
    ASSERT_TRUE(moveToTrash(root / spelled));
    EXPECT_EQ(contentsOf(trash() / "files" / spelled / "capture.mov"), "spelled");
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(TrashTest, AMissingFolderIsAClearErrorAndLeavesNoRecord) {
    auto moved = moveToTrash(dir_ / "Videos" / "2025-03-09 14.05.07");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message,
              "“2025-03-09 14.05.07” couldn’t be moved to the Trash: No such file or directory.");
    EXPECT_FALSE(fs::exists(trash() / "info") && !fs::is_empty(trash() / "info"));
}

TEST_F(TrashTest, AFolderOnAnotherDriveGoesToThatDrivesTrash) {
    const fs::path drive = dir_ / "drive";
    fs::create_directories(drive);
    if (!testing::mountSmallDisk(drive, 1 << 20))
        GTEST_SKIP() << "no file system of the test's own can be mounted here";
    const fs::path folder = drive / "Recordings" / "2025-03-09 14.05.07 \xFF";
    makeFolder(folder, "away");
    ASSERT_TRUE(moveToTrash(folder));
    const fs::path own = drive / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(contentsOf(own / "files" / folder.filename() / "capture.mov"), "away");
    // Paths in a drive's trash are relative to the drive's top.
    EXPECT_NE(contentsOf(own / "info" / (folder.filename().string() + ".trashinfo"))
                  .find("\nPath=Recordings/2025-03-09%2014.05.07%20%FF\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(trash() / "files" / folder.filename()));
}

}  // namespace
}  // namespace vm
