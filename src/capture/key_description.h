#pragma once

#include <optional>
#include <string>

#include "platform/x11/input_event.h"

namespace vm {

// The text shown for a key press: the held modifiers as glyphs (⌃ Control, ⌥ Alt,
// ⇧ Shift, ⌘ Super, in that order), then the key's name ("return", "←", …) or its
// characters upper-cased. Nothing when the key has no name and types no printable
// character (a modifier alone, a function key, a control character).
std::optional<std::string> describeKey(const KeyPress& key);

}  // namespace vm
