#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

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

}  // namespace

Result<std::string> readFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fileError(kFileReadErrorCode, "opened", path, errno);
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fileError(kFileReadErrorCode, "read", path, errno);
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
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
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

}  // namespace vm
