#include "base/error.h"

namespace vm {

namespace {
constexpr const char* kCancellationDomain = "Cancellation";
}

Error cancellationError() {
    return {kCancellationDomain, 0, "The operation was cancelled.", {}};
}

bool isCancellation(const Error& error) {
    return error.domain == kCancellationDomain;
}

}  // namespace vm
