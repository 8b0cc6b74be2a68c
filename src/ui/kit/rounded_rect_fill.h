#pragma once

#include <QColor>
#include <QRectF>

#include <vector>

class QImage;

namespace vm {

struct RoundedRect {
    QRectF rect;  // points
    double radius;
    // 0 fills the shape; a positive width draws its outline instead, that wide and centred
    // on the edge, like a pen of that width.
    double lineWidth = 0;
};

// Fills (or outlines) many small rounded rectangles onto a premultiplied ARGB32 image,
// antialiased, in one pass over their pixels. Qt's path filler costs a few microseconds per
// rounded shape and grows badly when the shapes are merged into one path; a row of
// hundreds of waveform bars and clip blocks is drawn here in a fraction of that. Rows away
// from the corners get their exact area coverage; rows within a radius of a corner are
// taken as four sub-rows, each with its exact extent. Shapes are composited over what the
// image holds, each on its own (overlaps add up like separate fills). Coordinates are in
// points and scaled by the image's device pixel ratio.
void fillRoundedRects(QImage& image, const std::vector<RoundedRect>& shapes, const QColor& color);

}  // namespace vm
