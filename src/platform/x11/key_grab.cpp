#include "platform/x11/key_grab.h"

#include <algorithm>
#include <cstdlib>

#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"

namespace vm::x11 {

namespace {

constexpr uint32_t kNumLockKeysym = 0xff7f;

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The modifier bit that Num Lock sets on this server (Mod2 on nearly every layout).
uint16_t numLockMask(xcb_connection_t* c) {
    uint8_t numLock = keycodeOf(c, kNumLockKeysym);
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map || numLock == 0)
        return XCB_MOD_MASK_2;
    xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    int perModifier = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[mod * perModifier + i] == numLock)
                return uint16_t(1 << mod);
        }
    }
    return XCB_MOD_MASK_2;
}

}  // namespace

uint8_t keycodeOf(xcb_connection_t* c, uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    uint8_t first = setup->min_keycode;
    int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, first, uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    int perCode = map->keysyms_per_keycode;
    // The unshifted column first, so 'r' finds the R key rather than a shifted symbol.
    for (int column = 0; column < std::min(perCode, 2); ++column) {
        for (int i = 0; i < count; ++i) {
            if (syms[i * perCode + column] == keysym)
                return uint8_t(first + i);
        }
    }
    return 0;
}

std::unique_ptr<KeyGrab> KeyGrab::grab(xcb_connection_t* c, uint32_t keysym, uint16_t modifiers) {
    uint8_t keycode = keycodeOf(c, keysym);
    if (keycode == 0)
        return nullptr;
    uint16_t locks = uint16_t(XCB_MOD_MASK_LOCK | numLockMask(c));
    xcb_window_t root = rootOf(c);
    std::unique_ptr<KeyGrab> grab(new KeyGrab(c, root, keycode, modifiers, locks));
    // Checked requests: a combination another client holds fails with BadAccess, which
    // is then ours to handle quietly instead of an error the toolkit would print.
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t variant : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLockMask(c), locks}) {
        cookies.push_back(xcb_grab_key_checked(c, 1, root, uint16_t(modifiers | variant), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused)
        return nullptr;  // the destructor releases the variants that did succeed
    return grab;
}

KeyGrab::KeyGrab(xcb_connection_t* connection, uint32_t root, uint8_t keycode, uint16_t modifiers,
                 uint16_t lockMasks)
    : connection_(connection),
      root_(root),
      keycode_(keycode),
      modifiers_(modifiers),
      lockMasks_(lockMasks) {}

KeyGrab::~KeyGrab() {
    uint16_t numLock = uint16_t(lockMasks_ & ~XCB_MOD_MASK_LOCK);
    for (uint16_t variant : {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), numLock, lockMasks_}) {
        xcb_ungrab_key(connection_, keycode_, root_, uint16_t(modifiers_ | variant));
    }
    xcb_flush(connection_);
}

bool KeyGrab::isPress(const void* event) const {
    const auto* e = static_cast<const xcb_generic_event_t*>(event);
    if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(event);
    // Only the core modifiers count; mouse buttons and the locks are ignored.
    uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    return key->detail == keycode_ && (key->state & relevant) == modifiers_;
}

}  // namespace vm::x11
