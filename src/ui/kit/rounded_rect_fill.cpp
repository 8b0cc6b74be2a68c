#include "ui/kit/rounded_rect_fill.h"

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

// Each of the four 8-bit channels of x times a / 255, rounded (two channels at a time).
quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// The premultiplied colour at `coverage`, drawn over the pixel.
void blend(QRgb& pixel, QRgb color, double coverage) {
    const quint32 src = byteMul(color, static_cast<quint32>(coverage * 255 + 0.5));
    pixel = src + byteMul(pixel, 255 - qAlpha(src));
}

// One pixel row of a shape: horizontal extents, each with the share of the row's height
// it stands for. Coverage of a pixel is the weighted length of each extent inside it.
struct Row {
    int count = 0;
    double weight[4] = {}, left[4] = {}, right[4] = {};

    double coverage(int px) const {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += weight[i] * overlap(px, left[i], right[i]);
        return sum;
    }
};

// A rounded rectangle in device pixels. Like the painter's, a radius beyond half the width
// or height is cut to it on that axis, so a block narrower than its radius gets
// elliptical corners.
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

    // Rows clear of the corners are exact: the full width times the covered height. Rows
    // that reach into the corners are taken as four sub-rows, each with its exact extent.
    Row row(int py) const {
        Row out;
        if (empty())
            return out;
        const bool rounded = rx > 0 && ry > 0;
        if (!rounded || (py >= y0 + ry && py + 1 <= y1 - ry)) {
            out.count = 1;
            out.weight[0] = overlap(py, y0, y1);
            out.left[0] = x0;
            out.right[0] = x1;
            return out;
        }
        for (int k = 0; k < 4; ++k) {
            double y = py + (k + 0.5) / 4;
            if (y < y0 || y > y1)
                continue;
            double dy = std::max({y0 + ry - y, y - (y1 - ry), 0.0}) / ry;
            double inset = rx * (1 - std::sqrt(std::max(1 - dy * dy, 0.0)));
            out.weight[out.count] = 0.25;
            out.left[out.count] = x0 + inset;
            out.right[out.count] = x1 - inset;
            ++out.count;
        }
        return out;
    }
};

}  // namespace

void fillRoundedRects(QImage& image, const std::vector<RoundedRect>& shapes, const QColor& color) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || color.alpha() == 0)
        return;
    const double dpr = image.devicePixelRatio();
    const QRgb c = qPremultiply(color.rgba());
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
            const Row outside = outer.row(py);
            const Row inside = half > 0 ? inner.row(py) : Row{};
            for (int px = left; px < right; ++px) {
                double coverage = outside.coverage(px) - inside.coverage(px);
                if (coverage > 1e-4)
                    blend(line[px], c, std::min(coverage, 1.0));
            }
        }
    }
}

}  // namespace vm
