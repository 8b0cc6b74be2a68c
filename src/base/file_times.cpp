#include "base/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vm {

namespace {

Date fromTimestamp(const struct statx_timestamp& stamp) {
    return Date::fromUnix(static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9);
}

std::optional<struct statx> examine(const std::filesystem::path& path, unsigned int mask) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, mask, &info) != 0)
        return std::nullopt;
    return info;
}

}  // namespace

std::optional<Date> fileBirthTime(const std::filesystem::path& path) {
    auto info = examine(path, STATX_BTIME);
    // The kernel clears the mask bit when the file system keeps no birth time.
    if (!info || (info->stx_mask & STATX_BTIME) == 0)
        return std::nullopt;
    return fromTimestamp(info->stx_btime);
}

std::optional<Date> fileModificationTime(const std::filesystem::path& path) {
    auto info = examine(path, STATX_MTIME);
    if (!info || (info->stx_mask & STATX_MTIME) == 0)
        return std::nullopt;
    return fromTimestamp(info->stx_mtime);
}

}  // namespace vm
