#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "platform/x11/input_event.h"

namespace vm {

// Watches mouse buttons and keys anywhere on the desktop through XInput2 raw events on
// the root window, on a thread of its own, until destroyed. Presses of the left and
// right buttons reach onButton, every key press reaches onKey (when given); both are
// called on the monitor's thread. Clicks on the program's own windows (own_windows.h, as
// they are at the moment of the click) are not reported, as a global monitor sees only
// what goes to other applications.
class InputMonitor {
  public:
    struct Handlers {
        std::function<void(const ButtonPress&)> onButton;
        std::function<void(const KeyPress&)> onKey;  // empty: keys are not watched
    };

    // Fails when no X server answers or it lacks XInput 2.
    static Result<std::unique_ptr<InputMonitor>> start(Handlers handlers);
    virtual ~InputMonitor() = default;
};

}  // namespace vm
