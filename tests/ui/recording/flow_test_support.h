#pragma once

// The recording flow's windows under the test X server: a widget application on the
// xcb platform, the user's preferences in a folder of the test's own, and waiting while
// the application handles its events.

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>

#include <chrono>
#include <functional>
#include <thread>

#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "platform/x11/key_grab.h"
#include "support/no_icon_theme.h"
#include "support/x11_test_support.h"

namespace vm::testing {

// The application, made once per process on the X server named by DISPLAY.
inline QApplication* flowApplication() {
    static int argc = 1;
    static char name[] = "recording_flow_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        new QApplication(argc, argv);
        useNoIconTheme();
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Handles the application's events until the condition holds; whether it did. The
// limit only guards against a hang.
inline bool processUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

inline void processFor(std::chrono::milliseconds span) {
    processUntil([] { return false; }, span);
}

// Preferences in a settings file of the test's own.
class TestPreferences {
  public:
    TestPreferences()
        : preferences_(std::make_unique<QSettings>(
              QString::fromStdString((temp_.path() / "settings.ini").string()),
              QSettings::IniFormat)) {}
    void set(const char* key, const QVariant& value) { preferences_.setValue(key, value); }
    Preferences& preferences() { return preferences_; }
    const TempDir& folder() const { return temp_; }

  private:
    TempDir temp_;
    Preferences preferences_;
};

// X keysyms the tests type.
inline constexpr uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kKeyR = 0x72, kReturn = 0xff0d,
                          kEscape = 0xff1b, kNumLock = 0xff7f, kDown = 0xff54;

// Types a key (by keysym) with the modifier keys held, through XTest.
inline void typeKey(TestDesktop& desktop, uint32_t keysym,
                    std::initializer_list<uint32_t> held = {}) {
    for (uint32_t m : held)
        desktop.key(x11::keycodeOf(desktop.c(), m), true);
    uint8_t code = x11::keycodeOf(desktop.c(), keysym);
    desktop.key(code, true);
    desktop.key(code, false);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        desktop.key(x11::keycodeOf(desktop.c(), *it), false);
}

// A left-button drag through XTest, in root pixels.
inline void dragPointer(TestDesktop& desktop, int x0, int y0, int x1, int y1) {
    desktop.movePointer(x0, y0);
    processFor(std::chrono::milliseconds(60));
    desktop.button(1, true);
    processFor(std::chrono::milliseconds(30));
    for (int step = 1; step <= 6; ++step) {
        desktop.movePointer(x0 + (x1 - x0) * step / 6, y0 + (y1 - y0) * step / 6);
        processFor(std::chrono::milliseconds(20));
    }
    desktop.button(1, false);
    processFor(std::chrono::milliseconds(60));
}

}  // namespace vm::testing
