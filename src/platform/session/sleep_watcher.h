#pragma once

#include <functional>
#include <memory>

#include "base/error.h"

namespace vm {

// Calls onSleep, on a thread of the watcher's own, when the system is about to sleep
// (logind's PrepareForSleep signal on the system bus), until destroyed. Fails when the
// system bus cannot be reached.
class SleepWatcher {
  public:
    static Result<std::unique_ptr<SleepWatcher>> start(std::function<void()> onSleep);
    virtual ~SleepWatcher() = default;
};

// Error code of session-service failures (domain "Vellomark").
inline constexpr int kSessionErrorCode = 5300;

}  // namespace vm
