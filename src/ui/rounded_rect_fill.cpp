#include "ui/rounded_rect_fill.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vm {

namespace {

// Length of [a, a + 1) that lies inside [lo, hi).
double overlap(double a, double lo, double hi) {
    return std::clamp(std::min(a + 1, hi) - std::max(a, lo), 0.0, 1.0);
}

struct Premultiplied {
    float a, r, g, b;  // 0 … 255
};

void blend(QRgb& pixel, const Premultiplied& c, double coverage) {
    const float k = static_cast<float>(coverage);
    const float keep = 1 - c.a / 255 * k;
    auto mix = [&](int dst, float src) {
        return static_cast<int>(std::min(255.0f, src * k + static_cast<float>(dst) * keep + 0.5f));
    };
    pixel = qRgba(mix(qRed(pixel), c.r), mix(qGreen(pixel), c.g), mix(qBlue(pixel), c.b),
                  mix(qAlpha(pixel), c.a));
}

// A rounded rectangle in device pixels, with the coverage of one pixel by it. Like the
// painter's, a radius beyond half the width or height is cut to it on that axis, so a
// block narrower than its radius gets elliptical corners.
struct Shape {
    double x0, x1, y0, y1, rx, ry;

    Shape(const QRectF& rect, double radius, double dpr, double grow)
        : x0(rect.left() * dpr - grow),
          x1(rect.right() * dpr + grow),
          y0(rect.top() * dpr - grow),
          y1(rect.bottom() * dpr + grow),
          rx(std::clamp(radius * dpr + grow, 0.0, std::max((x1 - x0) / 2, 0.0))),
          ry(std::clamp(radius * dpr + grow, 0.0, std::max((y1 - y0) / 2, 0.0))) {}

    bool empty() const { return !(x1 > x0) || !(y1 > y0); }

    bool inside(double x, double y) const {
        double dx = std::max({x0 + rx - x, x - (x1 - rx), 0.0}) / rx;
        double dy = std::max({y0 + ry - y, y - (y1 - ry), 0.0}) / ry;
        return dx * dx + dy * dy <= 1;
    }

    // Exact away from the corners; 4 × 4 samples within a radius of one.
    double coverage(int px, int py) const {
        if (empty())
            return 0;
        bool rounded = rx > 0 && ry > 0;
        if (rounded && (py < y0 + ry || py + 1 > y1 - ry) && (px < x0 + rx || px + 1 > x1 - rx)) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4);
            return hits / 16.0;
        }
        return overlap(px, x0, x1) * overlap(py, y0, y1);
    }
};

}  // namespace

void fillRoundedRects(QImage& image, const std::vector<RoundedRect>& shapes, const QColor& color) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || color.alpha() == 0)
        return;
    const double dpr = image.devicePixelRatio();
    const float alpha = static_cast<float>(color.alphaF());
    const Premultiplied c{alpha * 255, static_cast<float>(color.redF()) * alpha * 255,
                          static_cast<float>(color.greenF()) * alpha * 255,
                          static_cast<float>(color.blueF()) * alpha * 255};
    for (const RoundedRect& shape : shapes) {
        const double half = shape.lineWidth > 0 ? shape.lineWidth * dpr / 2 : 0;
        const Shape outer(shape.rect, shape.radius, dpr, half);
        if (outer.empty())
            continue;
        const Shape inner(shape.rect, shape.radius, dpr, -half);
        const int left = std::max(0, static_cast<int>(std::floor(outer.x0)));
        const int right = std::min(image.width(), static_cast<int>(std::ceil(outer.x1)));
        const int top = std::max(0, static_cast<int>(std::floor(outer.y0)));
        const int bottom = std::min(image.height(), static_cast<int>(std::ceil(outer.y1)));
        for (int py = top; py < bottom; ++py) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
            for (int px = left; px < right; ++px) {
                double coverage = outer.coverage(px, py);
                if (half > 0)
                    coverage -= inner.coverage(px, py);
                if (coverage > 0)
                    blend(line[px], c, coverage);
            }
        }
    }
}

}  // namespace vm
