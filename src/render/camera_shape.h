#pragma once

#include <QImage>
#include <QPointF>

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "models/looks.h"
#include "render/canvas_geometry.h"
#include "render/color.h"

namespace vm {

// Outlines of the webcam bubble. An outline is a list of points with y upwards, counter-
// clockwise, point i of n in the direction θ = 2π i / n from the centre (the first to the
// right). A count of 0 gives no points; counts must not be negative.

// The shape in the square from (−1, −1) to (1, 1).
std::vector<QPointF> unitOutline(CameraShape shape, int count);

// The shape fitted to a rectangle: the unit outline scaled about the rectangle's centre, or
// for `rounded` a rounded rectangle with the given corner radius.
std::vector<QPointF> outline(CameraShape shape, const CanvasRect& rect, int count,
                             double cornerRadius);

// Where rays from the centre of a rounded rectangle meet it; the ray directions follow the
// inscribed ellipse so points spread evenly on wide rectangles. The radius is limited to half
// the shorter side.
std::vector<QPointF> roundedRectOutline(const CanvasRect& rect, double radius, int count);

// For n evenly spaced directions, the point of `points` furthest in that direction (the
// earlier one on a tie).
std::vector<QPointF> supportOutline(std::span<const QPointF> points, int count);

// For n evenly spaced directions, the exact support point of a rounded rectangle. Point i
// of this and of supportOutline() belong to the same direction, so they can be blended.
std::vector<QPointF> roundedRectSupport(const CanvasRect& rect, double radius, int count);

// The bubble's width over its height for a shape.
double bubbleAspect(CameraShape shape);

// The rim's colour stops, drawn as a diagonal gradient from top-left to bottom-right; empty
// for `none`.
std::vector<Rgb> borderColors(CameraBorder border);

// The bubble's rectangle on the canvas: width = videoRect width × size, height from the
// shape's aspect, 0.03 × videoRect width in from the chosen corner of the video.
CanvasRect bubbleRect(const CanvasGeometry& geometry, CameraShape shape, PiPPosition position,
                      double size);

// A filled outline as an image lying over `box` (canvas coordinates): the polygon filled
// white, grown by `outset` with a round-joined stroke, and with two or more colours
// recoloured by a diagonal gradient through them. The bitmap is drawn at most `maxSide`
// pixels on its longer side; `scale` says how much smaller than `box` it is (1 = full size).
struct RasterShape {
    QImage image;  // colour format, premultiplied
    CanvasRect box;
    double scale = 1;
};

// Nothing for fewer than 3 points or a box under 2 or from 20000 pixels on a side.
std::optional<RasterShape> fillShape(std::span<const QPointF> points, double outset,
                                     std::span<const Rgb> colors,
                                     double maxSide = std::numeric_limits<double>::infinity());

}  // namespace vm
