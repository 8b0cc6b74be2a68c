#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "ui/kit/symbol_drawings.h"

namespace vm::symbol_drawings {

namespace {

void waveBars(QPainter& p, const QRectF& b, const QColor& c, int count, double span) {
    static constexpr double kHeights[] = {0.3, 0.62, 0.9, 0.5, 0.74, 0.36, 0.56};
    outline(p, b, c);
    for (int i = 0; i < count; ++i) {
        const double x = 0.1 + span * i / std::max(count - 1, 1);
        const double h = kHeights[i % 7] / 2;
        p.drawLine(at(b, x, 0.5 - h), at(b, x, 0.5 + h));
    }
}

// A four-pointed sparkle centred at `centre`, `r` of the side across.
void sparkle(QPainter& p, QPointF centre, double r) {
    QPainterPath star;
    star.moveTo(centre.x(), centre.y() - r);
    star.quadTo(centre, QPointF(centre.x() + r, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() + r));
    star.quadTo(centre, QPointF(centre.x() - r, centre.y()));
    star.quadTo(centre, QPointF(centre.x(), centre.y() - r));
    p.drawPath(star);
}

QPainterPath tick(const QRectF& b) {
    return polyline(b, {{0.18, 0.52}, {0.42, 0.76}, {0.84, 0.26}});
}

// A disc with `cut` taken out of it, so whatever lies behind shows through the cut.
void cutDisc(QPainter& p, const QRectF& b, const QColor& c, const QPainterPath& cut) {
    QPainterPath disc;
    disc.addEllipse(part(b, 0.04, 0.04, 0.92, 0.92));
    solid(p, c);
    p.drawPath(disc.subtracted(cut));
}

QPainterPath strokeOf(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// An arrow along the box's middle, up or down.
QPainterPath verticalArrow(const QRectF& b, bool up) {
    const double tipY = up ? 0.26 : 0.74, tailY = up ? 0.74 : 0.26, wingY = up ? 0.46 : 0.54;
    QPainterPath arrow;
    arrow.moveTo(at(b, 0.5, tailY));
    arrow.lineTo(at(b, 0.5, tipY));
    arrow.moveTo(at(b, 0.3, wingY));
    arrow.lineTo(at(b, 0.5, tipY));
    arrow.lineTo(at(b, 0.7, wingY));
    return arrow;
}

QPainterPath folderShape(const QRectF& b) {
    return polyline(
        b, {{0.06, 0.2}, {0.38, 0.2}, {0.48, 0.3}, {0.94, 0.3}, {0.94, 0.84}, {0.06, 0.84}}, true);
}

QPainterPath heartShape(const QRectF& b) {
    return curves(b, {0.5, 0.9},
                  {{{{0.1, 0.62}, {0.02, 0.4}, {0.08, 0.26}}},
                   {{{0.16, 0.08}, {0.42, 0.06}, {0.5, 0.28}}},
                   {{{0.58, 0.06}, {0.84, 0.08}, {0.92, 0.26}}},
                   {{{0.98, 0.4}, {0.9, 0.62}, {0.5, 0.9}}}});
}

}  // namespace

void uTurn(QPainter& p, const QRectF& b, const QColor& c, bool backward) {
    outline(p, b, c, 0.11);
    auto x = [&](double v) { return backward ? v : 1 - v; };
    QPainterPath path;
    path.moveTo(at(b, x(0.3), 0.8));
    path.lineTo(at(b, x(0.62), 0.8));
    const QRectF bow = part(b, backward ? 0.38 : 0.12, 0.3, 0.5, 0.5);
    path.arcTo(bow, -90, backward ? 180 : -180);
    path.lineTo(at(b, x(0.14), 0.3));
    path.moveTo(at(b, x(0.34), 0.1));
    path.lineTo(at(b, x(0.14), 0.3));
    path.lineTo(at(b, x(0.34), 0.5));
    p.drawPath(path);
}

// Most of a circle, open at the upper left, run anticlockwise from nine o'clock round to
// its arrow head, which points on into the opening: start again.
void arrowCounterclockwise(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    const QRectF ring = part(b, 0.14, 0.16, 0.72, 0.72);
    QPainterPath path;
    path.arcMoveTo(ring, 180);
    path.arcTo(ring, 180, 300);
    p.drawPath(path);
    p.drawPath(polyline(b, {{0.5, 0.28}, {0.27, 0.24}, {0.35, 0.02}}));
}

// An open box (a tray) with an arrow out of it or into it.
void trayArrow(QPainter& p, const QRectF& b, const QColor& c, bool up) {
    outline(p, b, c);
    const QPainterPath tray = polyline(
        b, {{0.34, 0.4}, {0.14, 0.4}, {0.14, 0.94}, {0.86, 0.94}, {0.86, 0.4}, {0.66, 0.4}});
    p.drawPath(tray);
    const double tip = up ? 0.04 : 0.62, tail = up ? 0.62 : 0.04, wing = up ? 0.2 : 0.46;
    p.drawLine(at(b, 0.5, tail), at(b, 0.5, tip));
    p.drawLine(at(b, 0.32, wing), at(b, 0.5, tip));
    p.drawLine(at(b, 0.68, wing), at(b, 0.5, tip));
}

void scissors(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawEllipse(part(b, 0.08, 0.62, 0.26, 0.26));
    p.drawEllipse(part(b, 0.08, 0.12, 0.26, 0.26));
    p.drawLine(at(b, 0.32, 0.34), at(b, 0.92, 0.78));
    p.drawLine(at(b, 0.32, 0.66), at(b, 0.92, 0.22));
}

void waveform(QPainter& p, const QRectF& b, const QColor& c) {
    waveBars(p, b, c, 7, 0.8);
}

void waveformBadgeMinus(QPainter& p, const QRectF& b, const QColor& c) {
    waveBars(p, b, c, 5, 0.5);
    outline(p, b, c, 0.11);
    p.drawLine(at(b, 0.7, 0.78), at(b, 0.96, 0.78));
}

void wandAndSparkles(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawLine(at(b, 0.12, 0.9), at(b, 0.62, 0.4));
    solid(p, c);
    for (auto [fx, fy, r] : {std::tuple{0.74, 0.24, 0.16}, {0.34, 0.16, 0.1}, {0.86, 0.62, 0.1}})
        sparkle(p, at(b, fx, fy), b.width() * r);
}

void wandAndStars(QPainter& p, const QRectF& b, const QColor& c) {
    wandAndSparkles(p, b, c);
    solid(p, c);
    p.drawEllipse(at(b, 0.56, 0.08), b.width() * 0.05, b.width() * 0.05);
}

void speedometer(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    const QRectF dial = part(b, 0.08, 0.16, 0.84, 0.84);
    p.drawArc(dial, 0, 180 * 16);
    p.drawLine(dial.center(), at(b, 0.72, 0.34));
    p.drawLine(at(b, 0.08, 0.58), at(b, 0.92, 0.58));
}

void squareSplit2x1(QPainter& p, const QRectF& b, const QColor& c) {
    frame(p, b, c, {0.06, 0.18, 0.88, 0.64}, 0.08);
    p.drawLine(at(b, 0.5, 0.18), at(b, 0.5, 0.82));
}

void trash(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawLine(at(b, 0.12, 0.24), at(b, 0.88, 0.24));
    p.drawLine(at(b, 0.38, 0.1), at(b, 0.62, 0.1));
    const QPainterPath can = polyline(b, {{0.22, 0.24}, {0.28, 0.92}, {0.72, 0.92}, {0.78, 0.24}});
    p.drawPath(can);
    p.drawLine(at(b, 0.42, 0.4), at(b, 0.42, 0.76));
    p.drawLine(at(b, 0.58, 0.4), at(b, 0.58, 0.76));
}

void checkmark(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawPath(tick(b));
}

void checkmarkCircle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawEllipse(part(b, 0.06, 0.06, 0.88, 0.88));
    p.drawPath(tick(part(b, 0.2, 0.2, 0.6, 0.6)));
}

void checkmarkCircleFill(QPainter& p, const QRectF& b, const QColor& c) {
    cutDisc(p, b, c, strokeOf(tick(part(b, 0.18, 0.2, 0.64, 0.64)), b.width() * 0.12));
}

void circle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawEllipse(part(b, 0.06, 0.06, 0.88, 0.88));
}

void hourglass(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    p.drawLine(at(b, 0.22, 0.08), at(b, 0.78, 0.08));
    p.drawLine(at(b, 0.22, 0.92), at(b, 0.78, 0.92));
    QPainterPath glass;
    for (double side : {0.28, 0.72}) {
        glass.moveTo(at(b, side, 0.08));
        glass.cubicTo(at(b, side, 0.4), at(b, 0.5, 0.44), at(b, 0.5, 0.5));
        glass.cubicTo(at(b, 0.5, 0.56), at(b, side, 0.6), at(b, side, 0.92));
    }
    p.drawPath(glass);
}

void exclamationmarkTriangle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    const QPainterPath triangle = polyline(b, {{0.5, 0.08}, {0.94, 0.88}, {0.06, 0.88}}, true);
    p.drawPath(triangle);
    p.drawLine(at(b, 0.5, 0.36), at(b, 0.5, 0.6));
    solid(p, c);
    p.drawEllipse(at(b, 0.5, 0.74), b.width() * 0.05, b.width() * 0.05);
}

void exclamationmarkTriangleFill(QPainter& p, const QRectF& b, const QColor& c) {
    const QPainterPath triangle = polyline(b, {{0.5, 0.06}, {0.96, 0.9}, {0.04, 0.9}}, true);
    QPainterPath bar;
    bar.moveTo(at(b, 0.5, 0.36));
    bar.lineTo(at(b, 0.5, 0.58));
    QPainterPath mark = strokeOf(bar, b.width() * 0.1);
    mark.addEllipse(at(b, 0.5, 0.74), b.width() * 0.06, b.width() * 0.06);
    solid(p, c);
    p.drawPath(triangle.subtracted(mark));
}

void xmark(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawLine(at(b, 0.18, 0.18), at(b, 0.82, 0.82));
    p.drawLine(at(b, 0.82, 0.18), at(b, 0.18, 0.82));
}

void plus(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawLine(at(b, 0.5, 0.14), at(b, 0.5, 0.86));
    p.drawLine(at(b, 0.14, 0.5), at(b, 0.86, 0.5));
}

void plusMagnifyingglass(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawEllipse(part(b, 0.08, 0.08, 0.62, 0.62));
    p.drawLine(at(b, 0.62, 0.62), at(b, 0.92, 0.92));
    p.drawLine(at(b, 0.39, 0.24), at(b, 0.39, 0.54));
    p.drawLine(at(b, 0.24, 0.39), at(b, 0.54, 0.39));
}

void chevronLeft(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.12);
    const QPainterPath chevron = polyline(b, {{0.66, 0.1}, {0.3, 0.5}, {0.66, 0.9}});
    p.drawPath(chevron);
}

void arrowCircleFill(QPainter& p, const QRectF& b, const QColor& c, bool up) {
    cutDisc(p, b, c, strokeOf(verticalArrow(b, up), b.width() * 0.12));
}

void arrowDownForward(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.13);
    p.drawLine(at(b, 0.16, 0.16), at(b, 0.84, 0.84));
    p.drawLine(at(b, 0.84, 0.84), at(b, 0.84, 0.42));
    p.drawLine(at(b, 0.84, 0.84), at(b, 0.42, 0.84));
}

void folder(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawPath(folderShape(b));
}

void folderBadgePlus(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawPath(folderShape(part(b, 0.0, 0.0, 0.84, 0.84)));
    p.drawLine(at(b, 0.8, 0.56), at(b, 0.8, 0.96));
    p.drawLine(at(b, 0.6, 0.76), at(b, 1.0, 0.76));
}

void gearshape(QPainter& p, const QRectF& b, const QColor& c) {
    QPainterPath gear;
    const QPointF centre = at(b, 0.5, 0.5);
    const double outer = b.width() * 0.46, inner = b.width() * 0.36;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 4; ++i) {
        const double angle = (i - 0.5) * std::numbers::pi * 2 / (kTeeth * 4);
        const double r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, b.width() * 0.15, b.width() * 0.15);
    solid(p, c);
    p.drawPath(gear.subtracted(hole));
}

void infoCircle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawEllipse(part(b, 0.06, 0.06, 0.88, 0.88));
    outline(p, b, c, 0.11);
    p.drawLine(at(b, 0.5, 0.46), at(b, 0.5, 0.74));
    solid(p, c);
    p.drawEllipse(at(b, 0.5, 0.3), b.width() * 0.065, b.width() * 0.065);
}

void ladybug(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawEllipse(part(b, 0.18, 0.26, 0.64, 0.7));
    p.drawLine(at(b, 0.5, 0.32), at(b, 0.5, 0.96));
    for (double y : {0.46, 0.66, 0.86}) {
        p.drawLine(at(b, 0.2, y - 0.04), at(b, 0.04, y));
        p.drawLine(at(b, 0.8, y - 0.04), at(b, 0.96, y));
    }
    solid(p, c);
    p.drawChord(part(b, 0.3, 0.06, 0.4, 0.4), 0, 180 * 16);
    for (auto [fx, fy] : {std::pair{0.36, 0.52}, {0.64, 0.52}, {0.36, 0.76}, {0.64, 0.76}})
        p.drawEllipse(at(b, fx, fy), b.width() * 0.05, b.width() * 0.05);
}

void heart(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.09);
    p.drawPath(heartShape(b));
}

void heartFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawPath(heartShape(b));
}

}  // namespace vm::symbol_drawings
