#include <QPainterPath>

#include <initializer_list>

#include "ui/kit/symbol_drawings.h"

namespace vm::symbol_drawings {

void textSize(QPainter& p, const QRectF& b, const QColor& c, bool larger) {
    outline(p, b, c, 0.1);
    const double s = larger ? 1.0 : 0.78;
    const double top = 1 - 0.85 * s;
    QPainterPath letter;
    letter.moveTo(at(b, 0.04, 0.92));
    letter.lineTo(at(b, 0.04 + 0.3 * s, top));
    letter.lineTo(at(b, 0.04 + 0.6 * s, 0.92));
    letter.moveTo(at(b, 0.04 + 0.14 * s, 0.92 - 0.3 * s));
    letter.lineTo(at(b, 0.04 + 0.46 * s, 0.92 - 0.3 * s));
    p.drawPath(letter);
    const double tip = larger ? 0.14 : 0.62, tail = larger ? 0.62 : 0.14;
    const double wing = larger ? 0.28 : 0.48;
    p.drawLine(at(b, 0.84, tail), at(b, 0.84, tip));
    p.drawLine(at(b, 0.72, wing), at(b, 0.84, tip));
    p.drawLine(at(b, 0.96, wing), at(b, 0.84, tip));
}

void line3Horizontal(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.12);
    for (double y : {0.22, 0.5, 0.78})
        p.drawLine(at(b, 0.08, y), at(b, 0.92, y));
}

void textAlignleft(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    double y = 0.2;
    for (double width : {0.8, 0.55, 0.8, 0.45}) {
        p.drawLine(at(b, 0.1, y), at(b, 0.1 + width, y));
        y += 0.2;
    }
}

void squareAndPencil(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    const QPainterPath box =
        polyline(b, {{0.5, 0.12}, {0.12, 0.12}, {0.12, 0.88}, {0.88, 0.88}, {0.88, 0.5}});
    p.drawPath(box);
    p.drawLine(at(b, 0.42, 0.58), at(b, 0.9, 0.1));
}

// A tortoise: a domed shell over stubby legs, the head to the right.
void tortoiseFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    QPainterPath shell = curves(b, {0.0, 0.72}, {{{{0.0, 0.06}, {0.78, 0.06}, {0.78, 0.72}}}});
    shell.closeSubpath();
    p.drawPath(shell);
    p.drawEllipse(part(b, 0.7, 0.36, 0.3, 0.26));
    for (double x : {0.06, 0.56})
        p.drawRoundedRect(part(b, x, 0.66, 0.16, 0.26), b.width() * 0.05, b.width() * 0.05);
}

// A hare: a long body leaning forward, two tall ears, a hind leg.
void hareFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawEllipse(part(b, 0.0, 0.42, 0.7, 0.44));
    p.drawEllipse(part(b, 0.56, 0.3, 0.38, 0.32));
    p.save();
    p.translate(at(b, 0.72, 0.36));
    p.rotate(-16);
    p.drawEllipse(
        QRectF(-b.width() * 0.07, -b.height() * 0.38, b.width() * 0.14, b.height() * 0.42));
    p.rotate(28);
    p.drawEllipse(
        QRectF(-b.width() * 0.07, -b.height() * 0.34, b.width() * 0.14, b.height() * 0.38));
    p.restore();
    p.drawRoundedRect(part(b, 0.06, 0.78, 0.4, 0.16), b.width() * 0.07, b.width() * 0.07);
}

void circleRighthalfFilled(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    const QRectF disc = part(b, 0.08, 0.08, 0.84, 0.84);
    p.drawEllipse(disc);
    solid(p, c);
    p.drawPie(disc, -90 * 16, 180 * 16);
}

}  // namespace vm::symbol_drawings
