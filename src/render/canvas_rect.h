#pragma once

#include <QRectF>

namespace vm {

// A rectangle on the output canvas or in a recording, with the origin at the lower left and
// y growing upwards: (x, y) is the lower-left corner.
struct CanvasRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }

    // The same rectangle as pixel coordinates of an image `imageHeight` pixels tall, which
    // run from the top-left corner downwards.
    QRectF inImage(double imageHeight) const {
        return {x, imageHeight - y - height, width, height};
    }

    // Scaled by k about (cx, cy).
    CanvasRect scaledAbout(double k, double cx, double cy) const {
        return {cx + (x - cx) * k, cy + (y - cy) * k, width * k, height * k};
    }

    bool operator==(const CanvasRect&) const = default;
};

}  // namespace vm
