#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vm {

// Keys that show by name rather than by their characters.
enum class NamedKey {
    returnKey,
    enter,
    tab,
    space,
    escape,
    backspace,
    forwardDelete,
    left,
    right,
    down,
    up,
    pageUp,
    pageDown,
    home,
    end,
};

// One key press as the input monitor saw it, in terms free of the window system.
struct KeyPress {
    int64_t timeNs = 0;  // monotonic clock
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    std::optional<NamedKey> named;
    // What the key types with Shift applied and every other modifier ignored (UTF-8);
    // empty when it types nothing.
    std::string characters;
};

// One mouse-button press (left or right) and where the pointer was then, in X11
// root-window pixels (origin top-left, y down).
struct ButtonPress {
    int64_t timeNs = 0;
    double x = 0;
    double y = 0;
    // The top-level window under the pointer, 0 for the root.
    uint32_t window = 0;
};

}  // namespace vm
