#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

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

}  // namespace vm
