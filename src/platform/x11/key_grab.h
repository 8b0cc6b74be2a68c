#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace vm::x11 {

// Modifier masks of a grabbed key combination (the core protocol's bits).
enum KeyModifier : uint16_t {
    kShiftMask = 1 << 0,
    kControlMask = 1 << 2,
    kAltMask = 1 << 3,  // Mod1
};

// One key combination grabbed on the root window of a connection, so that the server
// sends its presses to that connection whichever application has the keyboard. The
// grab is made with every variant of Caps Lock and Num Lock, so the locks never stop it.
// Destroying it releases the grab. Used on the thread that owns the connection.
class KeyGrab {
  public:
    // Grabs the key that types `keysym` (an X keysym) with exactly `modifiers`. Nothing
    // when no key types it or the server refuses (another client holds the combination).
    static std::unique_ptr<KeyGrab> grab(xcb_connection_t* connection, uint32_t keysym,
                                         uint16_t modifiers);
    ~KeyGrab();
    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;

    // Whether an event read from the connection (an xcb_generic_event_t) is a press of
    // this combination, whatever the locks.
    bool isPress(const void* event) const;

  private:
    KeyGrab(xcb_connection_t* connection, uint32_t root, uint8_t keycode, uint16_t modifiers,
            uint16_t lockMasks);

    xcb_connection_t* connection_;
    uint32_t root_;
    uint8_t keycode_;
    uint16_t modifiers_;
    uint16_t lockMasks_;  // Caps Lock and Num Lock
};

// The keycode that types `keysym` without modifiers or with Shift; 0 when none does.
uint8_t keycodeOf(xcb_connection_t* connection, uint32_t keysym);

}  // namespace vm::x11
