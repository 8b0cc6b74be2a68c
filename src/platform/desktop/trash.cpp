#include "platform/desktop/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "base/paths.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameAttempts = 1000;

Error trashError(const fs::path& item, const std::string& reason) {
    return Error::make(
        kFileWriteErrorCode,
        "“" + item.filename().string() + "” couldn’t be moved to the Trash: " + reason + ".");
}

Error trashError(const fs::path& item, int err) {
    return trashError(item, std::strerror(err))
        .causedBy(Error{kPosixErrorDomain, err, std::strerror(err), {}});
}

// The path as a URL path: every byte but the unreserved ones and "/" as %XX, so the
// record names the same bytes whatever they spell.
std::string percentEncoded(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || std::strchr("-._~/", c) != nullptr;
        if (plain && c != '\0') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local));
}

// Makes `folder` (mode 0700) unless it is there; true when it is a folder, not a link.
bool ensureFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    errno = S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    return errno == 0;
}

std::optional<dev_t> deviceOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

// The top of the file system holding `path`: the highest folder above it on its device.
fs::path mountTop(fs::path path, dev_t device) {
    while (path.has_relative_path()) {
        fs::path parent = path.parent_path();
        if (deviceOf(parent) != device)
            break;
        path = std::move(parent);
    }
    return path;
}

struct Trash {
    fs::path folder;
    fs::path recordedPath;  // the item's path as the record states it
};

// The trash a file system's top offers: the administrator's ".Trash" (a real folder with
// the sticky bit) with a folder per user, else the user's own ".Trash-<uid>".
std::optional<fs::path> topTrash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    struct stat info {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX) != 0 && ensureFolder(shared / uid)) {
        return shared / uid;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (ensureFolder(own) && ::lstat(own.c_str(), &info) == 0 && info.st_uid == ::getuid())
        return own;
    return std::nullopt;
}

Result<Trash> trashFor(const fs::path& item) {
    const auto device = deviceOf(item);
    if (!device)
        return trashError(item, errno);
    const fs::path home = paths::dataHome() / "Trash";
    std::error_code ignored;
    fs::create_directories(home.parent_path(), ignored);
    if (ensureFolder(home) && deviceOf(home) == device)
        return Trash{home, item};
    const fs::path top = mountTop(item.parent_path(), *device);
    if (auto trash = topTrash(top))
        return Trash{*trash, item.lexically_relative(top)};
    return trashError(item, "no Trash on its drive takes it");
}

}  // namespace

Result<void> moveToTrash(const fs::path& given) {
    std::error_code error;
    const fs::path item = fs::absolute(given, error).lexically_normal();
    if (error || !item.has_filename())
        return trashError(given, error ? error.value() : EINVAL);
    auto trash = trashFor(item);
    if (!trash)
        return trash.error();
    const fs::path files = trash->folder / "files";
    const fs::path info = trash->folder / "info";
    if (!ensureFolder(files) || !ensureFolder(info))
        return trashError(item, errno);
    const std::string record =
        "[Trash Info]\nPath=" + percentEncoded(trash->recordedPath.native()) +
        "\nDeletionDate=" + localTimestamp() + "\n";
    const std::string name = item.filename().native();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string entry = attempt == 1 ? name : name + " (" + std::to_string(attempt) + ")";
        const fs::path recordFile = info / (entry + ".trashinfo");
        // The record is made first and exclusively: it reserves the name in the Trash.
        const int fd = ::open(recordFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return trashError(item, errno);
        }
        const ssize_t wrote = ::write(fd, record.data(), record.size());
        const bool written = wrote == static_cast<ssize_t>(record.size());
        const int writeError = wrote < 0 ? errno : EIO;
        ::close(fd);
        const fs::path target = files / entry;
        struct stat existing {};
        if (!written || ::lstat(target.c_str(), &existing) == 0) {
            ::unlink(recordFile.c_str());
            if (!written)
                return trashError(item, writeError);
            continue;
        }
        if (::rename(item.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(recordFile.c_str());
            return trashError(item, err);
        }
        return {};
    }
    return trashError(item, EEXIST);
}

}  // namespace vm
