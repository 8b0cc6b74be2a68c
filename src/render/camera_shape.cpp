#include "render/camera_shape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/pixels.h"

namespace vm {
namespace {

constexpr double kTiny = 1e-9;

double angleOf(int i, int count) {
    return 2 * std::numbers::pi * i / count;
}

// Recentres and rescales an outline so it touches all four sides of the unit square.
std::vector<QPointF> normalized(std::vector<QPointF> points) {
    if (points.empty())
        return points;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    if (!(maxX - minX > 0) || !(maxY - minY > 0))
        return points;
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    for (QPointF& p : points)
        p = {(p.x() - cx) * 2 / (maxX - minX), (p.y() - cy) * 2 / (maxY - minY)};
    return points;
}

// A superellipse of exponent e, its radius modulated by `wobble`, turned by `turn`.
template <class Wobble>
std::vector<QPointF> blob(int count, double e, double turn, Wobble wobble) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double t = angleOf(i, count);
        const double rho =
            std::pow(std::pow(std::abs(std::cos(t)), e) + std::pow(std::abs(std::sin(t)), e),
                     -1 / e) *
            wobble(t);
        points.emplace_back(rho * std::cos(t + turn), rho * std::sin(t + turn));
    }
    return points;
}

}  // namespace

std::vector<QPointF> unitOutline(CameraShape shape, int count) {
    if (count <= 0)
        return {};
    switch (shape) {
        case CameraShape::circle:
            return blob(count, 2, 0, [](double) { return 1.0; });
        case CameraShape::squircle:
            return blob(count, 4.2, 0, [](double) { return 1.0; });
        case CameraShape::organic:
            return normalized(blob(count, 2.6, -0.12, [](double t) {
                return 1 + 0.05 * std::cos(2 * t + 1.2) + 0.015 * std::cos(3 * t + 2.0) +
                       0.04 * std::cos(t + 3.6);
            }));
        case CameraShape::pebble:
            return normalized(blob(count, 2.2, 0.16, [](double t) {
                return 1 + 0.06 * std::cos(2 * t + 2.4) + 0.012 * std::cos(3 * t + 0.6) +
                       0.035 * std::cos(t + 1.0);
            }));
        case CameraShape::rounded:
            break;
    }
    return roundedRectOutline({-1, -1, 2, 2}, 0.16, count);
}

std::vector<QPointF> outline(CameraShape shape, const CanvasRect& r, int count,
                             double cornerRadius) {
    if (shape == CameraShape::rounded)
        return roundedRectOutline(r, cornerRadius, count);
    std::vector<QPointF> points = unitOutline(shape, count);
    for (QPointF& p : points)
        p = {r.midX() + p.x() * r.width / 2, r.midY() + p.y() * r.height / 2};
    return points;
}

std::vector<QPointF> roundedRectOutline(const CanvasRect& r, double radius, int count) {
    if (count <= 0)
        return {};
    const double hw = r.width / 2, hh = r.height / 2;
    const double r0 = std::max(std::min({hh, hw, radius}), 0.0);
    const double lx = hw - r0, ly = hh - r0;
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double theta = angleOf(i, count);
        double tx = hw * std::cos(theta), ty = hh * std::sin(theta);
        const double length = std::max(std::hypot(tx, ty), kTiny);
        tx /= length;
        ty /= length;
        const double ax = std::abs(tx), ay = std::abs(ty);
        double d = 0;
        if (ax > kTiny) {
            d = hw / ax;
            if (ay > kTiny && hh / ay < d)
                d = hh / ay;
        } else if (ay > kTiny) {
            d = hh / ay;
        }
        double px = d * tx, py = d * ty;
        if (r0 > 0 && std::abs(px) > lx && std::abs(py) > ly) {
            const double bx = std::copysign(lx, px), by = std::copysign(ly, py);
            const double k = tx * bx + ty * by;
            d = k + std::sqrt(std::max(k * k - (bx * bx + by * by) + r0 * r0, 0.0));
            px = d * tx;
            py = d * ty;
        }
        points.emplace_back(r.midX() + px, r.midY() + py);
    }
    return points;
}

std::vector<QPointF> supportOutline(std::span<const QPointF> points, int count) {
    if (points.empty() || count <= 0)
        return {};
    std::vector<QPointF> support;
    for (int i = 0; i < count; ++i) {
        const double dx = std::cos(angleOf(i, count)), dy = std::sin(angleOf(i, count));
        const QPointF* best = &points[0];
        double bestDot = best->x() * dx + best->y() * dy;
        for (const QPointF& p : points) {
            const double dot = p.x() * dx + p.y() * dy;
            if (dot > bestDot) {
                bestDot = dot;
                best = &p;
            }
        }
        support.push_back(*best);
    }
    return support;
}

std::vector<QPointF> roundedRectSupport(const CanvasRect& r, double radius, int count) {
    if (count <= 0)
        return {};
    const double hw = r.width / 2, hh = r.height / 2;
    const double r0 = std::max(std::min({hh, hw, radius}), 0.0);
    const double mx = hw - r0, my = hh - r0;
    auto sign = [](double v) { return std::abs(v) < kTiny ? 0.0 : std::copysign(1.0, v); };
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double dx = std::cos(angleOf(i, count)), dy = std::sin(angleOf(i, count));
        points.emplace_back(r.midX() + r0 * dx + sign(dx) * mx, r.midY() + r0 * dy + sign(dy) * my);
    }
    return points;
}

double bubbleAspect(CameraShape shape) {
    switch (shape) {
        case CameraShape::organic:
            return 1.06;
        case CameraShape::pebble:
            return 1.04;
        case CameraShape::rounded:
            return 16.0 / 9.0;
        case CameraShape::circle:
        case CameraShape::squircle:
            break;
    }
    return 1;
}

std::vector<Rgb> borderColors(CameraBorder border) {
    switch (border) {
        case CameraBorder::none:
            return {};
        case CameraBorder::white:
            return {{1, 1, 1}, {0.92, 0.93, 0.96}};
        case CameraBorder::aurora:
            return {{0.36, 0.56, 1}, {0.55, 0.47, 1}, {0.7, 0.45, 0.98}};
        case CameraBorder::sunset:
            return {{1, 0.7, 0.28}, {1, 0.45, 0.38}, {0.93, 0.29, 0.58}};
        case CameraBorder::ocean:
            return {{0.25, 0.9, 0.96}, {0.22, 0.62, 1}, {0.27, 0.38, 0.98}};
        case CameraBorder::mint:
            return {{0.62, 0.98, 0.62}, {0.3, 0.88, 0.66}, {0.12, 0.7, 0.74}};
        case CameraBorder::ember:
            return {{1, 0.62, 0.24}, {0.97, 0.36, 0.26}, {0.86, 0.18, 0.26}};
        case CameraBorder::candy:
            return {{1, 0.52, 0.78}, {0.8, 0.5, 1}, {0.45, 0.62, 1}};
    }
    return {};
}

CanvasRect bubbleRect(const CanvasGeometry& g, CameraShape shape, PiPPosition position,
                      double size) {
    const CanvasRect& video = g.videoRect;
    const double width = video.width * size;
    const double height = width / bubbleAspect(shape);
    const double margin = 0.03 * video.width;
    const bool left = position == PiPPosition::bottomLeft || position == PiPPosition::topLeft;
    const bool top = position == PiPPosition::topLeft || position == PiPPosition::topRight;
    return {left ? video.x + margin : video.maxX() - margin - width,
            top ? video.maxY() - margin - height : video.y + margin, width, height};
}

std::optional<RasterShape> fillShape(std::span<const QPointF> points, double outset,
                                     std::span<const Rgb> colors, double maxSide) {
    if (points.size() < 3)
        return std::nullopt;
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double grow = outset + 2;
    minX = std::floor(minX - grow);
    minY = std::floor(minY - grow);
    maxX = std::ceil(maxX + grow);
    maxY = std::ceil(maxY + grow);
    const double width = maxX - minX, height = maxY - minY;
    if (!(width >= 2 && height >= 2 && width < 20000 && height < 20000))
        return std::nullopt;
    const double k = std::min(1.0, maxSide / std::max(width, height));
    QImage image = image::makeColorImage(int(std::ceil(width * k)), int(std::ceil(height * k)));
    if (image.isNull())
        return std::nullopt;
    QPolygonF polygon;
    // Image rows run downwards from the box's top edge.
    for (const QPointF& p : points)
        polygon << QPointF((p.x() - minX) * k, (maxY - p.y()) * k);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, Qt::white);
    if (outset > 0)
        painter.strokePath(
            path, QPen(Qt::white, 2 * outset * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (colors.size() >= 2) {
        QLinearGradient ramp(QPointF(0, 0), QPointF(image.width(), image.height()));
        for (size_t i = 0; i < colors.size(); ++i)
            ramp.setColorAt(double(i) / double(colors.size() - 1), colors[i].toQColor());
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), ramp);
    }
    return RasterShape{image, {minX, minY, width, height}, k};
}

}  // namespace vm
