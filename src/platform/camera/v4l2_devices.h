#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vm {

// Whether a V4L2 node whose VIDIOC_QUERYCAP answer holds these two capability sets can be
// recorded as a webcam: single-planar video capture by streaming. `deviceCaps` counts
// instead of `capabilities` when the driver fills it in (V4L2_CAP_DEVICE_CAPS set), since
// `capabilities` describes the whole device: a camera's metadata node carries the
// camera's capture flag there but delivers no picture.
bool isWebcamNode(uint32_t capabilities, uint32_t deviceCaps);

// The webcam nodes in `folder`: the character devices named "video<N>" that the kernel
// reports as webcams (isWebcamNode), in the order of N. Entries that are not character
// devices, or that do not answer the V4L2 query, are skipped. Never fails: an unreadable
// or missing folder gives an empty list. Any thread; it opens each node briefly.
std::vector<std::filesystem::path> findWebcamNodes(const std::filesystem::path& folder = "/dev");

// The webcam to record: the first of findWebcamNodes(folder), none when there is none;
// the nodes after it are not opened.
// V4L2 does not tell where a camera sits, so the built-in camera cannot be told from a
// plugged-in one; the kernel numbers the cameras present at boot first, which on a laptop
// is its built-in one.
std::optional<std::filesystem::path> defaultWebcamNode(
    const std::filesystem::path& folder = "/dev");

}  // namespace vm
