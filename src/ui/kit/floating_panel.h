#pragma once

#include <QPixmap>
#include <QRect>

#include "base/geometry.h"
#include "platform/x11/screen_space.h"

class QWidget;

namespace vm {

// The recording flow's floating panels (picker overlays, countdown, recording border and
// controls): borderless, above every window on every desktop, never taking the keyboard
// focus nor activating the application. They are left to the window manager's care
// (override-redirect), so they float without a compositor as well.
namespace FloatingPanel {

enum class Input { accepted, passedThrough };

// Makes `widget` such a panel; passedThrough gives it an empty input region, so clicks
// reach the windows below.
void configure(QWidget* widget, Input input);

// A global rectangle (points, y up) as the toolkit's top-left screen coordinates, and
// back. One X11 pixel is one point.
QRect toQt(const Rect& global, const ScreenSpace& space);
Point fromQt(QPointF position, const ScreenSpace& space);

// What the screen shows now in a global rectangle: the picture that a panel painted over
// it shows through its translucent parts (X11 desktops may run without a compositor).
QPixmap screenBehind(const Rect& global, const ScreenSpace& space);

// Shows the panel, registered with the capture layer's own-window exclusion while shown
// (Qt's windows carry our process id and are kept out anyway; the registration says so
// for every panel that may sit over a recorded area).
void show(QWidget* widget);
void hide(QWidget* widget);

}  // namespace FloatingPanel

}  // namespace vm
