#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace vm {

namespace {

Error fileError(int code, const char* verb, const std::filesystem::path& path, int err) {
    // The system's error number rides along, so callers can tell a full disk apart.
    return Error::make(code, std::string("The file “") + path.filename().string() +
                                 "” couldn’t be " + verb + ": " + std::strerror(err) + ".")
        .causedBy(Error{kPosixErrorDomain, err, std::strerror(err), {}});
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

Error notRegularError(const char* verb, const std::filesystem::path& path, mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "no ordinary file";
    return Error::make(kFileReadErrorCode, std::string("The file “") + path.filename().string() +
                                               "” couldn’t be " + verb + ": it is " + kind +
                                               ", not a regular file.");
}

std::string sizeText(std::uint64_t bytes) {
    for (auto [shift, unit] : {std::pair{30, " GB"}, {20, " MB"}, {10, " KB"}}) {
        if (bytes >= (std::uint64_t{1} << shift))
            return std::to_string(bytes >> shift) + unit;
    }
    return std::to_string(bytes) + " bytes";
}

Error tooLargeError(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return Error::make(kFileReadErrorCode, std::string("The file “") + path.filename().string() +
                                               "” couldn’t be read: it is larger than " +
                                               sizeText(maxBytes) + ".");
}

// Opens `path` for reading into `out` when it is a regular file; otherwise the error. The
// type is checked before opening, so no device is ever opened, and again on the opened
// descriptor; the open itself does not wait, so a FIFO swapped in between is still refused
// at once rather than waited on for a writer.
std::optional<Error> openRegularFile(const std::filesystem::path& path, const char* verb,
                                     FileDescriptor& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return notRegularError(verb, path, info.st_mode);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return fileError(kFileReadErrorCode, verb, path, errno);
    if (::fstat(fd.get(), &info) != 0)
        return fileError(kFileReadErrorCode, verb, path, errno);
    if (!S_ISREG(info.st_mode))
        return notRegularError(verb, path, info.st_mode);
    out.reset(fd.release());
    return std::nullopt;
}

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

}  // namespace

Result<void> requireRegularFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fileError(kFileReadErrorCode, "opened", path, errno);
    if (!S_ISREG(info.st_mode))
        return notRegularError("opened", path, info.st_mode);
    return {};
}

Result<std::string> readFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    FileDescriptor fd(-1);
    if (auto refused = openRegularFile(path, "read", fd))
        return *refused;
    // Read in one go into a string of the file's size; a file that grows meanwhile (or
    // reports no size, as the kernel's files do) is read on in pieces until its end.
    struct stat info {};
    std::string out;
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
            return tooLargeError(path, maxBytes);
        out.resize(static_cast<size_t>(info.st_size));
    }
    size_t size = 0;
    char piece[1 << 16];
    for (;;) {
        const bool whole = size < out.size();
        ssize_t n = whole ? ::read(fd.get(), out.data() + size, out.size() - size)
                          : ::read(fd.get(), piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fileError(kFileReadErrorCode, "read", path, errno);
        }
        if (n == 0)
            break;
        if (!whole) {
            if (size + static_cast<size_t>(n) > maxBytes)
                return tooLargeError(path, maxBytes);
            out.resize(size);
            out.append(piece, static_cast<size_t>(n));
        }
        size += static_cast<size_t>(n);
    }
    out.resize(size);
    return out;
}

Result<void> readFilePieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view)>& take) {
    FileDescriptor fd(-1);
    if (auto refused = openRegularFile(path, "read", fd))
        return *refused;
    char piece[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fileError(kFileReadErrorCode, "read", path, errno);
        }
        if (n == 0 || !take(std::string_view(piece, static_cast<size_t>(n))))
            return {};
    }
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view data) {
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        return fileError(kFileWriteErrorCode, "saved", path, errno);
    auto discard = [&](int err) {
        ::unlink(pattern.c_str());
        return fileError(kFileWriteErrorCode, "saved", path, err);
    };
    // mkstemp creates 0600; documents are ordinary user files.
    if (::fchmod(fd.get(), 0644) != 0 || !writeAll(fd.get(), data) || ::fsync(fd.get()) != 0) {
        return discard(errno);
    }
    if (::close(fd.release()) != 0)
        return discard(errno);
    if (::rename(pattern.c_str(), path.c_str()) != 0)
        return discard(errno);
    // Make the rename itself durable; a failure here leaves a complete file either way.
    syncFolder(folder);
    return {};
}

Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    FileDescriptor in(-1);
    if (auto refused = openRegularFile(from, "copied", in))
        return *refused;
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return fileError(kFileWriteErrorCode, "copied", from, errno);
    auto discard = [&](int err) {
        ::unlink(to.c_str());
        return fileError(kFileWriteErrorCode, "copied", from, err);
    };
    // In the kernel where it can; by reads and writes across file systems that cannot.
    bool kernelCopy = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = ::read(in.get(), buffer, sizeof buffer);
            if (n > 0 && !writeAll(out.get(), std::string_view(buffer, static_cast<size_t>(n))))
                return discard(errno);
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(errno);
        }
        if (n == 0)
            break;
    }
    if (::close(out.release()) != 0)
        return discard(errno);
    return {};
}

namespace {

// The target's stem cut so that the temporary name, `extra` bytes longer, is no longer
// than the longest name the file system takes (a target of that length still stages);
// cut before a whole UTF-8 character, so the name stays readable text.
std::string stemWithRoomFor(const std::filesystem::path& target, size_t extra) {
    std::string stem = target.stem().string();
    const size_t most = NAME_MAX - std::min<size_t>(NAME_MAX, extra);
    if (stem.size() <= most)
        return stem;
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    stem.resize(cut);
    return stem;
}

}  // namespace

Result<StagedFile> StagedFile::create(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    // "." + stem + "-" + six letters + the extension.
    const std::string stem = stemWithRoomFor(target, 8 + target.extension().string().size());
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 6; ++i)
            suffix += kLetters[pick(random)];
        auto temporary = folder / ("." + stem + "-" + suffix + target.extension().string());
        // Not mkstemp: that makes 0600, and an exported movie is an ordinary user file.
        FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.get() >= 0)
            return StagedFile(target, std::move(temporary));
        if (errno != EEXIST)
            return fileError(kFileWriteErrorCode, "saved", target, errno);
    }
    return fileError(kFileWriteErrorCode, "saved", target, EEXIST);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedFile::~StagedFile() {
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

Result<void> StagedFile::commit() {
    auto temporary = std::exchange(temporary_, {});
    auto discard = [&](int err) {
        ::unlink(temporary.c_str());
        return fileError(kFileWriteErrorCode, "saved", target_, err);
    };
    FileDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        return discard(errno);
    if (::rename(temporary.c_str(), target_.c_str()) != 0)
        return discard(errno);
    syncFolder(target_.parent_path().empty() ? "." : target_.parent_path());
    return {};
}

}  // namespace vm
