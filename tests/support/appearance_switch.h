#pragma once

// Renders one window as a start in an appearance draws it and as a live switch into that
// appearance draws it, so a test can check that the two pictures agree: no text, symbol
// or fill keeps the other appearance's colour after a switch.

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "support/event_loop.h"
#include "support/picture_difference.h"
#include "ui/kit/app_theme.h"

namespace vm::testing {

struct AppearancePictures {
    QImage fresh;     // made and drawn in the appearance
    QImage switched;  // made in the other appearance, then switched live
};

// Runs events until the shown `window` is drawn as it stays: it is the active window (so a
// focused field shows its text cursor and focus frame in both pictures) and none of its
// animations (page slides, fades) runs. Whether it settled within the ceiling, which holds
// on a machine loaded at five times its cores.
inline bool settled(QWidget& window) {
    return runEventsUntil(
        [&] {
            if (!window.isActiveWindow())
                return false;
            const auto animations = window.findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](QAbstractAnimation* a) {
                return a->state() == QAbstractAnimation::Running;
            });
        },
        60);
}

// `render` makes the window, shows it, waits for what it draws to settle and returns its
// picture; `switchNow`, called by it once the window is on screen, switches the appearance
// live (nothing on the fresh run). The application's appearance is `dark`'s afterwards.
// A text cursor stays lit meanwhile: its blinking is a matter of time, not of appearance,
// and the two pictures are taken at different moments.
inline AppearancePictures renderFreshAndSwitched(
    bool dark, const std::function<QImage(const std::function<void()>& switchNow)>& render) {
    const char* to = dark ? "dark" : "light";
    const char* other = dark ? "light" : "dark";
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    AppearancePictures pictures;
    applyAppTheme(to);
    pictures.fresh = render([] {});
    applyAppTheme(other);
    pictures.switched = render([to] {
        applyAppTheme(to);
        runEventsFor(0.2);
    });
    QApplication::setCursorFlashTime(flashTime);
    return pictures;
}

// Whether the switched picture is the fresh one to a rounding step in every pixel; when it
// is not, how many pixels differ and within which area.
inline ::testing::AssertionResult picturesAgree(const AppearancePictures& pictures) {
    const int differing = differingPixels(pictures.switched, pictures.fresh);
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const QRect area = differingArea(pictures.switched, pictures.fresh);
    return ::testing::AssertionFailure() << differing << " pixels differ within " << area.x() << ","
                                         << area.y() << " " << area.width() << "×" << area.height();
}

}  // namespace vm::testing
