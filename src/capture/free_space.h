#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vm {

// The free space, in bytes, of the volume a folder is (or will be) on. A folder that does
// not exist yet (the recordings root before the first recording) is answered for its
// nearest existing parent, which is where it will be made. Nothing when even that
// cannot be asked.
std::optional<uintmax_t> availableCapacity(const std::filesystem::path& folder);

}  // namespace vm
