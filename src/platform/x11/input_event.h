#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// One mouse-button press (left or right) and where the pointer was then, in global
// points.
struct ButtonPress {
    int64_t timeNs = 0;  // monotonic clock
    double x = 0;
    double y = 0;
};

// The cursor image showing: premultiplied ARGB pixels (one 32-bit value a pixel, rows
// top to bottom), its size and hot spot in pixels.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> argb;
    bool operator==(const CursorImage&) const = default;
};

}  // namespace vm
