#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace vm {

// The capture engine's own errors (domain "Vellomark") and the texts the user sees.
inline constexpr int kNoDisplayErrorCode = 1;
inline constexpr int kWriterErrorCode = 2;
inline constexpr int kScreenGoneErrorCode = 3;
inline constexpr int kWindowGoneErrorCode = 4;
inline constexpr int kDiskSpaceErrorCode = 20;

Error noDisplayError();    // "No display found to record."
Error writerStartError();  // "Could not start the video writer."
Error screenGoneError();   // "That screen is no longer connected. …"
Error windowGoneError();   // "That window isn’t open any more. …"
Error diskSpaceError();    // "Not enough free disk space to record. …"

// The text of a failed start: an error of the program's own as it is, anything else
// after "Could not start recording: ".
std::string friendlyError(const Error& error);

// The text of a recording that could not be saved: the plain text without an error,
// the disk-full text when the error (or one it was caused by) is a full disk, else the
// error's text after "The recording could not be saved: ".
std::string saveFailureMessage(const std::optional<Error>& error);

// Whether an error, or one it was caused by, is a full disk (ENOSPC from the system or
// from FFmpeg).
bool isDiskFull(const Error& error);

}  // namespace vm
