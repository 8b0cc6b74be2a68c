#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "base/file_io.h"
#include "capture/capture_errors.h"
#include "capture/free_space.h"

namespace vm {
namespace {

TEST(CaptureErrors, TextsOfStartAndSaveFailures) {
    struct Case {
        const char* name;
        std::optional<Error> error;
        std::string saveText;
    };
    Error full = Error::make(kFileWriteErrorCode, "The file “events.json” couldn’t be saved.")
                     .causedBy(Error{kPosixErrorDomain, ENOSPC, "No space left on device", {}});
    const Case cases[] = {
        {"none", std::nullopt, "The recording could not be saved."},
        {"disk full", full, "The recording could not be saved — the disk is out of space."},
        {"encoder disk full", Error{"FFmpeg", -ENOSPC, "No space left on device", {}},
         "The recording could not be saved — the disk is out of space."},
        {"empty text", Error{"FFmpeg", -5, "", {}}, "The recording could not be saved."},
        {"other", Error{"FFmpeg", -5, "Input/output error", {}},
         "The recording could not be saved: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(saveFailureMessage(c.error), c.saveText);
    }
    EXPECT_EQ(friendlyError(windowGoneError()),
              "That window isn’t open any more. Press record again and pick another one.");
    EXPECT_EQ(friendlyError(Error{"X11", 1, "no server", {}}),
              "Could not start recording: no server");
    EXPECT_EQ(noDisplayError().code, 1);
    EXPECT_EQ(writerStartError().message, "Could not start the video writer.");
    EXPECT_EQ(screenGoneError().code, 3);
    EXPECT_EQ(diskSpaceError().code, 20);
    EXPECT_EQ(diskSpaceError().message,
              "Not enough free disk space to record. Free up some space and try again.");
}

TEST(FreeSpace, AFolderNotMadeYetIsAnsweredForItsNearestParent) {
    auto base = std::filesystem::temp_directory_path();
    auto missing = base / "vellomark-no-such-folder" / "Videos" / "Vellomark";
    auto parent = availableCapacity(base);
    auto answer = availableCapacity(missing);
    ASSERT_TRUE(parent);
    ASSERT_TRUE(answer) << "the check must not be skipped before the first recording";
    // Both ask the same volume; other writers may change it between the two calls.
    EXPECT_NEAR(double(*answer), double(*parent), 64.0 * 1024 * 1024);
}

}  // namespace
}  // namespace vm
