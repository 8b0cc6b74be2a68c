#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vm {

// Error codes of file access (domain "Vellomark").
inline constexpr int kFileReadErrorCode = 260;
inline constexpr int kFileWriteErrorCode = 512;
// The domain of the system's error numbers (errno), attached as the underlying error of
// file errors.
inline constexpr const char* kPosixErrorDomain = "POSIX";

// What readFile takes when its caller names no limit of its own.
inline constexpr std::uint64_t kDefaultReadLimit = std::uint64_t{256} << 20;

// Reads a whole file. A missing or unreadable file is an error naming the path, and so is
// anything but a regular file (a FIFO, a device such as /dev/zero, a socket, a folder,
// also behind a link: refused at once, without waiting on a writer) and a file longer
// than `maxBytes` (refused before its contents are held in memory).
Result<std::string> readFile(const std::filesystem::path& path,
                             std::uint64_t maxBytes = kDefaultReadLimit);

// Reads a file from its start in pieces, handing each to `take` until the file ends or
// `take` returns false: for readers that need only the beginning of a file, or walk it
// once without holding it whole. Refuses what readFile refuses, whatever the file's size.
Result<void> readFilePieces(const std::filesystem::path& path,
                            const std::function<bool(std::string_view)>& take);

// Succeeds when `path` leads (through links) to a regular file; otherwise the error
// readFile gives for it. For readers that open the file themselves and would block on a
// FIFO or read a device without end.
Result<void> requireRegularFile(const std::filesystem::path& path);

// Replaces a file whole: writes a temporary file in the same folder, flushes it to disk
// and renames it over the target, so a reader sees either the old or the new contents,
// never a torn file, and a failed write leaves the old file as it was. Any thread.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view data);

// Copies `from` to the new file `to` (made with the permissions of a new file; an existing
// `to` is an error, and so is a `from` that is no regular file). A failure names `from` and carries
// the system's error number, so a full disk reads "No space left on device"; a partial copy is
// removed.
Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A file that a writer fills under a temporary name beside its target and that replaces
// the target only once it is complete, for files too large to hold in memory (exported
// movies). The temporary file is "." + the target's stem (cut short where the name would
// pass the longest name a folder takes) + "-" + six random characters + the target's
// extension, in the target's folder (so the rename never crosses file
// systems, and libraries that go by the extension still see it), made with the usual
// permissions of a new file (0666 less the umask). Until commit() the target is untouched;
// a staged file dropped without commit() removes its temporary file. One thread at a time.
class StagedFile {
  public:
    // Reserves the temporary file. Fails (code 512, naming the target) when the folder
    // does not take a new file.
    static Result<StagedFile> create(const std::filesystem::path& target);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    // Where the writer writes.
    const std::filesystem::path& path() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }

    // Flushes the written file to disk and renames it over the target. On failure the
    // temporary file is removed and the target stays as it was.
    Result<void> commit();

  private:
    StagedFile(std::filesystem::path target, std::filesystem::path temporary)
        : target_(std::move(target)), temporary_(std::move(temporary)) {}

    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty once committed or moved from
};

}  // namespace vm
