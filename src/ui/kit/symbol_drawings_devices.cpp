#include <QPainterPath>

#include <algorithm>

#include "ui/kit/symbol_drawings.h"

namespace vm::symbol_drawings {

void outline(QPainter& p, const QRectF& b, const QColor& c, double weight) {
    p.setPen(
        QPen(c, std::max(1.2, b.width() * weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

void solid(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
}

QPainterPath polyline(const QRectF& b, std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    for (const QPointF& point : points) {
        if (path.elementCount() == 0)
            path.moveTo(at(b, point.x(), point.y()));
        else
            path.lineTo(at(b, point.x(), point.y()));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath curves(const QRectF& b, QPointF start,
                    std::initializer_list<std::array<QPointF, 3>> segments) {
    auto point = [&](QPointF f) { return at(b, f.x(), f.y()); };
    QPainterPath path(point(start));
    for (const auto& [first, second, end] : segments)
        path.cubicTo(point(first), point(second), point(end));
    return path;
}

void frame(QPainter& p, const QRectF& b, const QColor& c, const QRectF& frame, double radius,
           bool dashed) {
    outline(p, b, c);
    if (dashed) {
        QPen pen = p.pen();
        pen.setDashPattern({1.6, 1.6});
        p.setPen(pen);
    }
    const double r = b.width() * radius;
    p.drawRoundedRect(part(b, frame.x(), frame.y(), frame.width(), frame.height()), r, r);
}

namespace {

void slash(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawLine(at(b, 0.1, 0.1), at(b, 0.9, 0.9));
}

}  // namespace

void speaker(QPainter& p, const QRectF& b, const QColor& c, bool on, int waves, bool filled) {
    const QPainterPath body = polyline(
        b, {{0.08, 0.36}, {0.28, 0.36}, {0.52, 0.14}, {0.52, 0.86}, {0.28, 0.64}, {0.08, 0.64}},
        true);
    if (filled)
        solid(p, c);
    else
        outline(p, b, c, 0.08);
    p.drawPath(body);
    if (!on) {
        slash(p, b, c);
        return;
    }
    outline(p, b, c, 0.08);
    const double twoWaves[] = {0.2, 0.36};
    const double threeWaves[] = {0.16, 0.28, 0.4};
    for (int i = 0; i < waves; ++i) {
        const double r = waves == 2 ? twoWaves[i] : threeWaves[i];
        const QPointF centre = at(b, 0.52, 0.5);
        const double rx = b.width() * r, ry = b.height() * r;
        p.drawArc(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), -45 * 16, 90 * 16);
    }
}

void microphone(QPainter& p, const QRectF& b, const QColor& c, bool on, bool filled) {
    const double w = b.width();
    if (filled)
        solid(p, c);
    else
        outline(p, b, c, 0.08);
    p.drawRoundedRect(part(b, 0.36, 0.06, 0.28, 0.52), w * 0.14, w * 0.14);
    outline(p, b, c, 0.08);
    p.drawArc(part(b, 0.24, 0.2, 0.52, 0.5), 180 * 16, 180 * 16);
    p.drawLine(at(b, 0.5, 0.7), at(b, 0.5, 0.92));
    if (!on)
        slash(p, b, c);
}

void videoCamera(QPainter& p, const QRectF& b, const QColor& c, bool on) {
    solid(p, c);
    p.drawRoundedRect(part(b, 0.04, 0.26, 0.62, 0.48), b.width() * 0.1, b.width() * 0.1);
    const QPainterPath lens = polyline(b, {{0.7, 0.5}, {0.96, 0.28}, {0.96, 0.72}}, true);
    p.drawPath(lens);
    if (!on)
        slash(p, b, c);
}

void fullScreenArrows(QPainter& p, const QRectF& b, const QColor& c, bool outwards) {
    outline(p, b, c, 0.11);
    auto arrow = [&](QPointF tip, QPointF tail, double dx, double dy) {
        p.drawLine(tail, tip);
        p.drawLine(tip, tip + QPointF(dx * 0.36 * b.width(), 0));
        p.drawLine(tip, tip + QPointF(0, dy * 0.36 * b.width()));
    };
    if (outwards) {
        arrow(at(b, 0.1, 0.1), at(b, 0.42, 0.42), 1, 1);
        arrow(at(b, 0.9, 0.9), at(b, 0.58, 0.58), -1, -1);
    } else {
        arrow(at(b, 0.42, 0.42), at(b, 0.1, 0.1), -1, -1);
        arrow(at(b, 0.58, 0.58), at(b, 0.9, 0.9), 1, 1);
    }
}

namespace {

// A note: its head, stem and flag.
void note(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawEllipse(part(b, 0.16, 0.66, 0.32, 0.26));
    outline(p, b, c, 0.1);
    p.drawLine(at(b, 0.46, 0.78), at(b, 0.46, 0.1));
    QPainterPath flag;
    flag.moveTo(at(b, 0.46, 0.1));
    flag.cubicTo(at(b, 0.6, 0.2), at(b, 0.82, 0.24), at(b, 0.78, 0.46));
    p.drawPath(flag);
}

}  // namespace

void display(QPainter& p, const QRectF& b, const QColor& c) {
    frame(p, b, c, {0.06, 0.14, 0.88, 0.58}, 0.06);
    p.drawLine(at(b, 0.5, 0.72), at(b, 0.5, 0.86));
    p.drawLine(at(b, 0.3, 0.88), at(b, 0.7, 0.88));
}

void macwindow(QPainter& p, const QRectF& b, const QColor& c) {
    frame(p, b, c, {0.06, 0.14, 0.88, 0.72}, 0.08);
    p.drawLine(at(b, 0.06, 0.34), at(b, 0.94, 0.34));
}

void rectangleDashed(QPainter& p, const QRectF& b, const QColor& c) {
    frame(p, b, c, {0.08, 0.2, 0.84, 0.6}, 0.06, true);
}

void squareDashed(QPainter& p, const QRectF& b, const QColor& c) {
    frame(p, b, c, {0.1, 0.1, 0.8, 0.8}, 0.08, true);
}

void timer(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c);
    const QRectF dial = part(b, 0.1, 0.14, 0.8, 0.8);
    p.drawEllipse(dial);
    p.drawLine(dial.center(), at(b, 0.5, 0.32));
    p.drawLine(at(b, 0.38, 0.04), at(b, 0.62, 0.04));
}

void recordCircle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawEllipse(part(b, 0.06, 0.06, 0.88, 0.88));
    solid(p, c);
    p.drawEllipse(part(b, 0.3, 0.3, 0.4, 0.4));
}

void recordCircleFill(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawEllipse(part(b, 0.06, 0.06, 0.88, 0.88));
    solid(p, c);
    p.drawEllipse(part(b, 0.28, 0.28, 0.44, 0.44));
}

void stopFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawRoundedRect(part(b, 0.14, 0.14, 0.72, 0.72), b.width() * 0.12, b.width() * 0.12);
}

void playFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    const QPainterPath play = polyline(b, {{0.18, 0.06}, {0.92, 0.5}, {0.18, 0.94}}, true);
    p.drawPath(play);
}

void pauseFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawRoundedRect(part(b, 0.14, 0.06, 0.26, 0.88), b.width() * 0.05, b.width() * 0.05);
    p.drawRoundedRect(part(b, 0.6, 0.06, 0.26, 0.88), b.width() * 0.05, b.width() * 0.05);
}

void film(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    const QRectF strip = part(b, 0.14, 0.06, 0.72, 0.88);
    p.drawRoundedRect(strip, b.width() * 0.06, b.width() * 0.06);
    p.drawLine(at(b, 0.32, 0.06), at(b, 0.32, 0.94));
    p.drawLine(at(b, 0.68, 0.06), at(b, 0.68, 0.94));
    p.drawLine(at(b, 0.32, 0.5), at(b, 0.68, 0.5));
    for (double y : {0.26, 0.5, 0.74}) {
        p.drawLine(at(b, 0.14, y), at(b, 0.32, y));
        p.drawLine(at(b, 0.68, y), at(b, 0.86, y));
    }
}

void musicNote(QPainter& p, const QRectF& b, const QColor& c) {
    note(p, part(b, 0.1, 0.0, 1.0, 1.0), c);
}

void musicNoteList(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    for (double y : {0.16, 0.38, 0.6})
        p.drawLine(at(b, 0.04, y), at(b, 0.44, y));
    note(p, part(b, 0.44, 0.14, 0.56, 0.86), c);
}

void personCropSquareBadgeVideo(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawRoundedRect(part(b, 0.04, 0.04, 0.72, 0.72), b.width() * 0.12, b.width() * 0.12);
    solid(p, c);
    p.drawEllipse(part(b, 0.28, 0.16, 0.24, 0.24));
    p.drawChord(part(b, 0.16, 0.46, 0.48, 0.5), 0, 180 * 16);
    videoCamera(p, part(b, 0.52, 0.56, 0.46, 0.46), c, true);
}

void photoOnRectangleAngled(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.save();
    p.translate(at(b, 0.5, 0.5));
    p.rotate(-10);
    p.translate(-at(b, 0.5, 0.5));
    p.drawRoundedRect(part(b, 0.18, 0.08, 0.76, 0.6), b.width() * 0.08, b.width() * 0.08);
    p.restore();
    const QRectF photo = part(b, 0.04, 0.32, 0.76, 0.6);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(photo, b.width() * 0.08, b.width() * 0.08);
    const QPainterPath hills =
        polyline(b, {{0.1, 0.86}, {0.32, 0.6}, {0.48, 0.76}, {0.58, 0.68}, {0.74, 0.86}});
    p.drawPath(hills);
    solid(p, c);
    p.drawEllipse(at(b, 0.6, 0.46), b.width() * 0.06, b.width() * 0.06);
}

}  // namespace vm::symbol_drawings
