#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/temp_dir.h"
#include "media/hardware_encoder.h"
#include "media/media_error.h"
#include "media/movie_writer.h"

namespace vm::media {
namespace {

using testing::TempDir;

void touch(const std::filesystem::path& path) {
    std::ofstream(path) << "not a device";
}

// The checks run for real: on a machine with a working VAAPI HEVC encoder the render nodes
// of /dev/dri pass; a folder of plain files or no folder at all must answer no, with why.
TEST(HardwareEncoderTest, NodesThatAreNoEncoderAnswerNoAndSayWhy) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // plain files put in the folder
        bool folderExists;
        int width, height;
        const char* why;  // words the error's message must hold
    };
    const Case cases[] = {
        {"no folder", {}, false, 1920, 1080, "No render node"},
        {"an empty folder", {}, true, 1920, 1080, "No render node"},
        {"only card nodes", {"card0"}, true, 1920, 1080, "No render node"},
        {"a render node that is a plain file",
         {"card0", "renderD128"},
         true,
         1920,
         1080,
         "renderD128"},
        {"every node tried", {"renderD128", "renderD129"}, true, 1920, 1080, "renderD129"},
        {"an odd size", {"renderD128"}, true, 1921, 1080, "even size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto folder = dir / "dri";
        if (c.folderExists) {
            std::filesystem::create_directory(folder);
        }
        for (const char* file : c.files) {
            touch(folder / file);
        }
        auto found = findHardwareHevcEncoder(folder, c.width, c.height);
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().message.find(c.why), std::string::npos) << found.error().message;
    }
}

TEST(HardwareEncoderTest, ANodeThatCannotBeOpenedFailsItsCheck) {
    TempDir dir;
    auto checked = checkHardwareHevcEncoder(dir / "renderD128", 1280, 720);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message.find("renderD128"), std::string::npos)
        << checked.error().message;
}

TEST(HardwareEncoderTest, TheMachinesAnswerIsKeptAndNoWithoutRenderNodes) {
    auto first = hardwareHevcEncoder(1280, 720);
    auto again = hardwareHevcEncoder(1280, 720);
    ASSERT_EQ(first.ok(), again.ok());
    if (first) {
        EXPECT_EQ(*first, *again);
        EXPECT_TRUE(checkHardwareHevcEncoder(*first, 1280, 720));
    } else {
        EXPECT_EQ(first.error(), again.error());
    }
    if (!std::filesystem::exists("/dev/dri")) {
        EXPECT_FALSE(first) << "a machine without /dev/dri has no VAAPI encoder";
    }
}

TEST(HardwareEncoderTest, TheWriterRefusesAHardwareTrackItCannotOpen) {
    struct Case {
        const char* name;
        VideoTrackSettings video;
    };
    auto hardware = [](auto change) {
        VideoTrackSettings v{VideoCodec::hevc, 640, 360};
        v.bitRate = 12'000'000;
        v.vaapiDevice = "/nonexistent/renderD128";
        change(v);
        return v;
    };
    const Case cases[] = {
        {"no such device", hardware([](auto&) {})},
        {"H.264 asked of it", hardware([](auto& v) { v.codec = VideoCodec::h264; })},
        {"no bit rate", hardware([](auto& v) { v.bitRate = 0; })},
        {"an odd size", hardware([](auto& v) { v.height = 361; })},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriterSettings settings;
        settings.container = Container::mov;
        settings.fragmented = true;
        settings.video = c.video;
        auto writer = MovieWriter::create(dir / "capture.mov", settings);
        ASSERT_FALSE(writer);
        EXPECT_FALSE(writer.error().message.empty());
    }
}

}  // namespace
}  // namespace vm::media
