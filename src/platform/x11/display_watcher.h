#pragma once

#include <functional>
#include <memory>

#include "base/error.h"

namespace vm {

// Calls onChange, on a thread of the watcher's own, whenever the arrangement of the
// desktop's monitors changes (one plugged in or out, moved, or given another mode), until
// destroyed. Fails when no X server answers or it lacks RandR.
class DisplayWatcher {
  public:
    static Result<std::unique_ptr<DisplayWatcher>> start(std::function<void()> onChange);
    virtual ~DisplayWatcher() = default;
};

}  // namespace vm
