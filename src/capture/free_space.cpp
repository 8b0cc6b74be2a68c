#include "capture/free_space.h"

namespace vm {

std::optional<uintmax_t> availableCapacity(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path probe = std::filesystem::absolute(folder, error);
    if (error)
        return std::nullopt;
    while (!std::filesystem::exists(probe, error)) {
        if (!probe.has_parent_path() || probe.parent_path() == probe)
            return std::nullopt;
        probe = probe.parent_path();
    }
    auto info = std::filesystem::space(probe, error);
    if (error)
        return std::nullopt;
    return info.available;
}

}  // namespace vm
