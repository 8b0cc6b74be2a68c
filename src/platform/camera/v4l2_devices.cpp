#include "platform/camera/v4l2_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace vm {

namespace {

// N of a name "video<N>"; none for any other name.
std::optional<unsigned> nodeNumber(const std::string& name) {
    constexpr std::string_view kPrefix = "video";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    unsigned number = 0;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return number;
}

bool answersAsWebcam(const std::filesystem::path& node) {
    // Non-blocking, so that opening never waits on a busy driver.
    int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    v4l2_capability caps{};
    bool answered = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    return answered && isWebcamNode(caps.capabilities, caps.device_caps);
}

// The character devices named video<N> in the folder, in number order.
std::vector<std::filesystem::path> videoNodes(const std::filesystem::path& folder) {
    std::vector<std::pair<unsigned, std::filesystem::path>> numbered;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        auto number = nodeNumber(it->path().filename().string());
        std::error_code ignored;
        if (number && std::filesystem::is_character_file(it->path(), ignored))
            numbered.emplace_back(*number, it->path());
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::filesystem::path> nodes;
    for (auto& entry : numbered)
        nodes.push_back(std::move(entry.second));
    return nodes;
}

}  // namespace

bool isWebcamNode(uint32_t capabilities, uint32_t deviceCaps) {
    uint32_t node = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    // FFmpeg's V4L2 reader reads single-planar buffers by streaming only; multi-planar
    // nodes belong to image processors and codecs rather than webcams.
    constexpr uint32_t kNeeded = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    return (node & kNeeded) == kNeeded;
}

std::vector<std::filesystem::path> findWebcamNodes(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> nodes;
    for (auto& node : videoNodes(folder)) {
        if (answersAsWebcam(node))
            nodes.push_back(std::move(node));
    }
    return nodes;
}

std::optional<std::filesystem::path> defaultWebcamNode(const std::filesystem::path& folder) {
    // Only the first answer counts: opening the nodes after it would wake their cameras for
    // nothing.
    for (auto& node : videoNodes(folder)) {
        if (answersAsWebcam(node))
            return std::move(node);
    }
    return std::nullopt;
}

}  // namespace vm
