#pragma once

#include <filesystem>
#include <optional>

#include "base/date.h"

namespace vm {

// When the file or folder came into being, where the file system records it (ext4,
// btrfs, xfs and tmpfs do; some network and older file systems don't). Nothing when
// the path cannot be examined or carries no birth time. Any thread.
std::optional<Date> fileBirthTime(const std::filesystem::path& path);

// When the contents last changed. Nothing when the path cannot be examined. Any thread.
std::optional<Date> fileModificationTime(const std::filesystem::path& path);

}  // namespace vm
