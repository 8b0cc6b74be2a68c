#include "capture/capture_errors.h"

#include <cerrno>

#include "base/file_io.h"

namespace vm {

Error noDisplayError() {
    return Error::make(kNoDisplayErrorCode, "No display found to record.");
}

Error writerStartError() {
    return Error::make(kWriterErrorCode, "Could not start the video writer.");
}

Error screenGoneError() {
    return Error::make(
        kScreenGoneErrorCode,
        "That screen is no longer connected. Press record again to pick a new area.");
}

Error windowGoneError() {
    return Error::make(kWindowGoneErrorCode,
                       "That window isn’t open any more. Press record again and pick another one.");
}

Error diskSpaceError() {
    return Error::make(kDiskSpaceErrorCode,
                       "Not enough free disk space to record. Free up some space and try again.");
}

std::string friendlyError(const Error& error) {
    if (error.domain == Error::kDomain)
        return error.message;
    return "Could not start recording: " + error.message;
}

bool isDiskFull(const Error& error) {
    for (const Error* e = &error; e; e = e->underlying.get()) {
        if (e->domain == kPosixErrorDomain && e->code == ENOSPC)
            return true;
        // FFmpeg reports system errors as their negated numbers.
        if (e->domain == "FFmpeg" && e->code == -ENOSPC)
            return true;
    }
    return false;
}

std::string saveFailureMessage(const std::optional<Error>& error) {
    if (!error)
        return "The recording could not be saved.";
    if (isDiskFull(*error))
        return "The recording could not be saved — the disk is out of space.";
    if (error->message.empty())
        return "The recording could not be saved.";
    return "The recording could not be saved: " + error->message;
}

}  // namespace vm
