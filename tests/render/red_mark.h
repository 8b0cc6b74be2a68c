#pragma once

// Pictures that carry one red square on blue, and where that square lands in what a
// renderer draws from them: how the render tests follow a recording point.

#include <QImage>
#include <QPointF>

namespace vm::testing {

// A blue picture of width × height with a red `side` × `side` square centred on (px, py),
// in pixels from the top left.
QImage pictureWithRedMark(int width, int height, double px, double py, double side);

// The centre of the mostly red pixels of `image` (red above half, green and blue below),
// in image coordinates; (-1, -1) when there are none.
QPointF redCentre(const QImage& image);

}  // namespace vm::testing
