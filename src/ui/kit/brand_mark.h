#pragma once

// The application's drawn brand: a pointer arrow with its tip at the top left and a round
// dot at the arrow's lower right. One outline serves the tray icon, the window icon and
// the installed icons (PNG and SVG), so they always agree. Main thread or any thread
// (pure drawing on images).

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace vm::BrandMark {

// The arrow and the dot as separate outlines, scaled uniformly to fit `box` and centred
// in it (y grows downwards).
struct Shape {
    QPainterPath arrow;
    QPainterPath dot;
};
Shape shape(const QRectF& box);

// The tray icon while not recording: 18 × 18 points at the given device pixel ratio, the
// mark inset by 1.4 points, white with a thin dark edge so it reads on light and dark
// panels alike. Made once per ratio and kept.
QImage menuBar(qreal devicePixelRatio = 1.0);
QIcon menuBarIcon();

// The tray icon while recording: a red record symbol (a red disc with a light ring).
QIcon recordingIcon();

// The application icon at `size` pixels: the white arrow and the red dot on a rounded
// indigo square.
QImage appIcon(int size);
QIcon appWindowIcon();
// The same icon as an SVG document (viewBox 0 0 256 256).
QByteArray appIconSvg();

}  // namespace vm::BrandMark
