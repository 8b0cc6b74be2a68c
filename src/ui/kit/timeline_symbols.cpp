#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/picker_symbols.h"

// The timeline bars' symbols, drawn like the recording flow's: square box `b` of side `w`,
// strokes scaled with it.
namespace vm::detail {

namespace {

void waveBars(QPainter& p, const QRectF& b, const QColor& color, int count, double span) {
    static constexpr double kHeights[] = {0.3, 0.62, 0.9, 0.5, 0.74, 0.36, 0.56};
    double w = b.width();
    p.setPen(QPen(color, w * 0.09, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        double x = b.left() + w * (0.1 + span * i / std::max(count - 1, 1));
        double h = w * kHeights[i % 7] / 2;
        p.drawLine(QPointF(x, b.center().y() - h), QPointF(x, b.center().y() + h));
    }
}

void scissors(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    double w = b.width();
    p.drawEllipse(QRectF(at(b, 0.08, 0.62), QSizeF(w * 0.26, w * 0.26)));
    p.drawEllipse(QRectF(at(b, 0.08, 0.12), QSizeF(w * 0.26, w * 0.26)));
    p.drawLine(at(b, 0.32, 0.34), at(b, 0.92, 0.78));
    p.drawLine(at(b, 0.32, 0.66), at(b, 0.92, 0.22));
}

void wand(QPainter& p, const QRectF& b, const QPen& line, const QColor& color) {
    p.setPen(line);
    p.drawLine(at(b, 0.12, 0.9), at(b, 0.62, 0.4));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (auto [fx, fy, r] : {std::tuple{0.74, 0.24, 0.16}, {0.34, 0.16, 0.1}, {0.86, 0.62, 0.1}}) {
        QPointF c = at(b, fx, fy);
        double s = b.width() * r;
        QPainterPath star;
        star.moveTo(c.x(), c.y() - s);
        star.quadTo(c, QPointF(c.x() + s, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() + s));
        star.quadTo(c, QPointF(c.x() - s, c.y()));
        star.quadTo(c, QPointF(c.x(), c.y() - s));
        p.drawPath(star);
    }
}

void speedometer(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    QRectF dial =
        b.adjusted(b.width() * 0.08, b.width() * 0.16, -b.width() * 0.08, b.width() * 0.6);
    p.drawArc(dial, 0, 180 * 16);
    p.drawLine(QPointF(dial.center().x(), dial.center().y()), at(b, 0.72, 0.34));
    p.drawLine(at(b, 0.08, 0.58), at(b, 0.92, 0.58));
}

void split(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    double w = b.width();
    p.drawRoundedRect(QRectF(at(b, 0.06, 0.18), QSizeF(w * 0.88, w * 0.64)), w * 0.08, w * 0.08);
    p.drawLine(at(b, 0.5, 0.18), at(b, 0.5, 0.82));
}

void trash(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(b, 0.12, 0.24), at(b, 0.88, 0.24));
    p.drawLine(at(b, 0.38, 0.1), at(b, 0.62, 0.1));
    QPainterPath can;
    can.moveTo(at(b, 0.22, 0.24));
    can.lineTo(at(b, 0.28, 0.92));
    can.lineTo(at(b, 0.72, 0.92));
    can.lineTo(at(b, 0.78, 0.24));
    p.drawPath(can);
    p.drawLine(at(b, 0.42, 0.4), at(b, 0.42, 0.76));
    p.drawLine(at(b, 0.58, 0.4), at(b, 0.58, 0.76));
}

void checkmark(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(at(b, 0.18, 0.52));
    tick.lineTo(at(b, 0.42, 0.76));
    tick.lineTo(at(b, 0.84, 0.26));
    p.drawPath(tick);
}

void hourglass(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawLine(at(b, 0.22, 0.08), at(b, 0.78, 0.08));
    p.drawLine(at(b, 0.22, 0.92), at(b, 0.78, 0.92));
    QPainterPath glass;
    glass.moveTo(at(b, 0.28, 0.08));
    glass.cubicTo(at(b, 0.28, 0.4), at(b, 0.5, 0.44), at(b, 0.5, 0.5));
    glass.cubicTo(at(b, 0.5, 0.56), at(b, 0.28, 0.6), at(b, 0.28, 0.92));
    glass.moveTo(at(b, 0.72, 0.08));
    glass.cubicTo(at(b, 0.72, 0.4), at(b, 0.5, 0.44), at(b, 0.5, 0.5));
    glass.cubicTo(at(b, 0.5, 0.56), at(b, 0.72, 0.6), at(b, 0.72, 0.92));
    p.drawPath(glass);
}

void warning(QPainter& p, const QRectF& b, const QPen& line, const QColor& color) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    QPainterPath triangle;
    triangle.moveTo(at(b, 0.5, 0.08));
    triangle.lineTo(at(b, 0.94, 0.88));
    triangle.lineTo(at(b, 0.06, 0.88));
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(at(b, 0.5, 0.36), at(b, 0.5, 0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at(b, 0.5, 0.74), b.width() * 0.05, b.width() * 0.05);
}

}  // namespace

bool drawTimelineSymbol(QPainter& p, std::string_view name, const QRectF& b, const QColor& color) {
    double w = b.width();
    QPen line(color, std::max(1.2, w * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == "scissors") {
        scissors(p, b, line);
    } else if (name == "waveform") {
        waveBars(p, b, color, 7, 0.8);
    } else if (name == "waveform.badge.minus") {
        waveBars(p, b, color, 5, 0.5);
        p.setPen(QPen(color, w * 0.11, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(b, 0.7, 0.78), at(b, 0.96, 0.78));
    } else if (name == "wand.and.sparkles") {
        wand(p, b, line, color);
    } else if (name == "speedometer") {
        speedometer(p, b, line);
    } else if (name == "square.split.2x1") {
        split(p, b, line);
    } else if (name == "trash") {
        trash(p, b, line);
    } else if (name == "checkmark") {
        checkmark(p, b, line);
    } else if (name == "checkmark.circle") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(b.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
        checkmark(p, b.adjusted(w * 0.2, w * 0.2, -w * 0.2, -w * 0.2), line);
    } else if (name == "hourglass") {
        hourglass(p, b, line);
    } else if (name == "exclamationmark.triangle") {
        warning(p, b, line, color);
    } else {
        return drawSegmentSymbol(p, name, b, color);
    }
    return true;
}

}  // namespace vm::detail
