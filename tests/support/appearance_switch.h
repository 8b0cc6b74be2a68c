#pragma once

// Renders one window as a start in an appearance draws it and as a live switch into that
// appearance draws it, so a test can check that the two pictures agree: no text, symbol
// or fill keeps the other appearance's colour after a switch.

#include <QImage>

#include <functional>

#include "support/event_loop.h"
#include "ui/kit/app_theme.h"

namespace vm::testing {

struct AppearancePictures {
    QImage fresh;     // made and drawn in the appearance
    QImage switched;  // made in the other appearance, then switched live
};

// `render` makes the window, shows it, waits for what it draws to settle and returns its
// picture; `switchNow`, called by it once the window is on screen, switches the appearance
// live (nothing on the fresh run). The application's appearance is `dark`'s afterwards.
inline AppearancePictures renderFreshAndSwitched(
    bool dark, const std::function<QImage(const std::function<void()>& switchNow)>& render) {
    const char* to = dark ? "dark" : "light";
    const char* other = dark ? "light" : "dark";
    AppearancePictures pictures;
    applyAppTheme(to);
    pictures.fresh = render([] {});
    applyAppTheme(other);
    pictures.switched = render([to] {
        applyAppTheme(to);
        runEventsFor(0.2);
    });
    return pictures;
}

}  // namespace vm::testing
