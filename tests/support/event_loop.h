#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "fixtures/frame_code.h"
#include "platform/media/video_frame.h"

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

// The frame number a fixture picture carries, read from a colour image.
inline std::optional<uint32_t> frameCodeOf(const QImage& image) {
    QImage colour = image.convertToFormat(QImage::Format_ARGB32);
    media::ImageView view;
    view.format = media::PixelFormat::bgra;
    view.width = colour.width();
    view.height = colour.height();
    view.data[0] = colour.constBits();
    view.stride[0] = static_cast<int>(colour.bytesPerLine());
    return readFrameCode(view);
}

}  // namespace vm::testing
