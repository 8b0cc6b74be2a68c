#pragma once

#include <filesystem>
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

// Reads a whole file. A missing or unreadable file is an error naming the path.
Result<std::string> readFile(const std::filesystem::path& path);

// Replaces a file whole: writes a temporary file in the same folder, flushes it to disk
// and renames it over the target, so a reader sees either the old or the new contents,
// never a torn file, and a failed write leaves the old file as it was. Any thread.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view data);

// Copies `from` to the new file `to` (made with the permissions of a new file; an existing
// `to` is an error). A failure names `from` and carries the system's error number, so a
// full disk reads "No space left on device"; a partial copy is removed.
Result<void> copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A file that a writer fills under a temporary name beside its target and that replaces
// the target only once it is complete, for files too large to hold in memory (exported
// movies). The temporary file is "." + the target's stem + "-" + six random characters +
// the target's extension, in the target's folder (so the rename never crosses file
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
