#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace vm::testing {

// The one application object Qt's event loop and sound devices need, made on first use.
inline void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "vellomark_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QGuiApplication(argc, argv);
    }
}

// Runs the event loop until `done` holds or `limitSeconds` pass (a bound against hanging,
// not a measurement). Returns whether `done` held.
inline bool runEventsUntil(const std::function<bool()>& done, double limitSeconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the event loop for `seconds`.
inline void runEventsFor(double seconds) {
    (void)runEventsUntil([] { return false; }, seconds);
}

}  // namespace vm::testing
