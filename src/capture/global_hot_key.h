#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vm {

namespace x11 {
class KeyGrab;
}

// One key combination that works while any application has the keyboard: the key is
// grabbed on the X server's root window, its presses are read from the application's own
// connection by a native event filter, and the action runs on a later turn of the main
// thread (never inside the event dispatch). While registered, the key does not reach
// other applications. Destroying the object releases the key.
//
// Main thread only, in a QGuiApplication on the xcb platform.
class GlobalHotKey {
  public:
    // Identifiers of the application's hot keys.
    enum Id : uint32_t {
        record = 1,
        teleprompter = 2,
        pickerReturn = 3,
        pickerEnter = 4,
        pickerEscape = 5
    };

    // Registers the key that types `keysym` with exactly `modifiers` (x11::KeyModifier
    // bits). Nothing when it cannot be registered (another client holds it, no X11);
    // nothing is shown or logged then.
    static std::unique_ptr<GlobalHotKey> make(uint32_t keysym, uint16_t modifiers, uint32_t id,
                                              std::function<void()> onFire);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    uint32_t id() const { return id_; }

    // Ctrl+Alt+R: start or stop a recording.
    static std::unique_ptr<GlobalHotKey> defaultRecordHotKey(std::function<void()> onFire);
    // Ctrl+Alt+P: show or hide the teleprompter.
    static std::unique_ptr<GlobalHotKey> defaultTeleprompterHotKey(std::function<void()> onFire);
    // Return, keypad Enter and Escape without modifiers, for the area picker; those that
    // registered, in that order.
    static std::vector<std::unique_ptr<GlobalHotKey>> pickerHotKeys(std::function<void()> onStart,
                                                                    std::function<void()> onCancel);

    // Delivers a native event to the registered keys; whether one of them took it.
    // Called by the filter; public for it only.
    bool deliver(const void* event);

  private:
    GlobalHotKey(std::unique_ptr<x11::KeyGrab> grab, uint32_t id, std::function<void()> onFire);

    std::unique_ptr<x11::KeyGrab> grab_;
    uint32_t id_;
    std::shared_ptr<std::function<void()>> onFire_;
};

}  // namespace vm
