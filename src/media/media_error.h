#pragma once

#include <string>

#include "base/error.h"

namespace vm::media {

// Errors of the movie layer itself carry this domain; errors passed up from FFmpeg carry
// kFFmpegErrorDomain with FFmpeg's own (negative) error code.
inline constexpr const char* kMediaErrorDomain = "Media";
inline constexpr const char* kFFmpegErrorDomain = "FFmpeg";

enum class MediaErrorCode {
    noSuchTrack = 1,  // the file has no track of the kind asked for
    badArgument = 2,  // a size, rate or time that the call cannot use
    unsupported = 3,  // a codec or pixel format the layer cannot handle
    badState = 4,     // a call out of order (writing after finish, ...)
    notAMovie = 5,    // the file opened but holds nothing playable
};

Error mediaError(MediaErrorCode code, std::string message);

// True for FFmpeg's answers to damaged bytes: invalid data, or what reads as a feature the
// codec does not support. A fresh reader meets such damage again at the same place.
bool isDamagedData(const Error& error);
// True for FFmpeg's answer to a file that ends before its own structure does.
bool isCutShort(const Error& error);

}  // namespace vm::media
