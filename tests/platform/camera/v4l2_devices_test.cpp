#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fixtures/temp_dir.h"
#include "platform/camera/v4l2_devices.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

TEST(V4l2Devices, OnlyNodesThatStreamSinglePlanarPicturesAreWebcams) {
    constexpr uint32_t kPerNode = V4L2_CAP_DEVICE_CAPS;
    constexpr uint32_t kUvcDevice = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE |
                                    V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT | kPerNode;
    struct Case {
        const char* name;
        uint32_t capabilities;
        uint32_t deviceCaps;
        bool webcam;
    };
    const Case cases[] = {
        {"a camera's picture node", kUvcDevice,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT, true},
        {"the same camera's metadata node", kUvcDevice,
         V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT, false},
        {"a driver that reports no per-node set", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, 0,
         true},
        {"no per-node set and no capture", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING, false},
        {"a loopback node both ways",
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING | kPerNode,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, true},
        {"a loopback node for output only", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING | kPerNode,
         V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, false},
        {"multi-planar capture only", V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING | kPerNode,
         V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING, false},
        {"a memory-to-memory codec", V4L2_CAP_VIDEO_M2M_MPLANE | V4L2_CAP_STREAMING | kPerNode,
         V4L2_CAP_VIDEO_M2M_MPLANE | V4L2_CAP_STREAMING, false},
        {"capture by read() only", V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE | kPerNode,
         V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, false},
        {"a radio tuner", V4L2_CAP_TUNER | V4L2_CAP_RADIO | kPerNode,
         V4L2_CAP_TUNER | V4L2_CAP_RADIO, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWebcamNode(c.capabilities, c.deviceCaps), c.webcam);
    }
}

TEST(V4l2Devices, EntriesThatAreNoVideoDevicesAreSkipped) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> make;
    };
    const Case cases[] = {
        {"an empty folder", [](const fs::path&) {}},
        {"regular files named like nodes",
         [](const fs::path& folder) {
             std::ofstream(folder / "video0") << "not a device";
             std::ofstream(folder / "video1");
         }},
        {"a folder named like a node",
         [](const fs::path& folder) { fs::create_directory(folder / "video0"); }},
        {"a pipe named like a node",
         [](const fs::path& folder) { ASSERT_EQ(::mkfifo((folder / "video0").c_str(), 0600), 0); }},
        {"a character device that is no video device",
         [](const fs::path& folder) { fs::create_symlink("/dev/null", folder / "video0"); }},
        {"a dangling link",
         [](const fs::path& folder) { fs::create_symlink(folder / "gone", folder / "video2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        c.make(folder.path());
        EXPECT_TRUE(findWebcamNodes(folder.path()).empty());
        EXPECT_FALSE(defaultWebcamNode(folder.path()));
    }
}

TEST(V4l2Devices, AMissingFolderHasNoWebcams) {
    testing::TempDir folder;
    EXPECT_TRUE(findWebcamNodes(folder / "missing").empty());
    EXPECT_FALSE(defaultWebcamNode(folder / "missing"));
}

}  // namespace
}  // namespace vm
