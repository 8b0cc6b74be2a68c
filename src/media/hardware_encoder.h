#pragma once

#include <filesystem>

#include "base/error.h"

namespace vm::media {

// Whether this machine can write HEVC in hardware, through a VAAPI encoder on one of its
// GPUs' render nodes, at a picture size.
//
// Each check does the real thing: it opens the node's VAAPI device, opens FFmpeg's
// hevc_vaapi encoder at the size with the movie writer's own settings, and encodes a trial
// frame. Any failure on the way is the answer "no", given as an error (media domain,
// unsupported, or FFmpeg's) whose message says why; none of them ever throws or aborts.
//
// Threads: any; the checks block while the driver loads (tens of milliseconds), so they
// belong off the UI thread.

// The render node to give VideoTrackSettings::vaapiDevice for a width × height picture:
// the first of /dev/dri/renderD* (in name order) that passes the check. Answers are kept
// per size for the life of the process, so only the first call for a size costs anything.
Result<std::filesystem::path> hardwareHevcEncoder(int width, int height);

// The same search over the render nodes ("renderD*") in `folder`, without keeping the
// answer. A missing or empty folder answers that there is no render node.
Result<std::filesystem::path> findHardwareHevcEncoder(const std::filesystem::path& folder,
                                                      int width, int height);

// The check for one render node.
Result<void> checkHardwareHevcEncoder(const std::filesystem::path& renderNode, int width,
                                      int height);

}  // namespace vm::media
