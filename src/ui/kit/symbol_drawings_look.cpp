#include <QPainterPath>

#include <algorithm>

#include "ui/kit/symbol_drawings.h"

namespace vm::symbol_drawings {

namespace {

void person(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawEllipse(part(b, 0.3, 0.08, 0.4, 0.4));
    p.drawRoundedRect(part(b, 0.18, 0.54, 0.64, 0.34), b.width() * 0.16, b.width() * 0.16);
}

// A four-pointed star centred at `centre` with radius `r`.
void star(QPainter& p, QPointF centre, double r, const QColor& c) {
    const double k = r * 0.28;
    const double x = centre.x(), y = centre.y();
    QPainterPath path;
    path.moveTo(x, y - r);
    path.quadTo(x + k, y - k, x + r, y);
    path.quadTo(x + k, y + k, x, y + r);
    path.quadTo(x - k, y + k, x - r, y);
    path.quadTo(x - k, y - k, x, y - r);
    solid(p, c);
    p.drawPath(path);
}

// A capital A whose baseline sits at `base` and whose height is `height`, from `left`;
// drawn with strokes, never a font, so it has the same shape on every desktop.
void letterA(QPainter& p, const QRectF& b, double left, double base, double height) {
    const double half = height * 0.36;
    QPainterPath letter;
    letter.moveTo(at(b, left, base));
    letter.lineTo(at(b, left + half, base - height));
    letter.lineTo(at(b, left + 2 * half, base));
    letter.moveTo(at(b, left + half * 0.42, base - height * 0.36));
    letter.lineTo(at(b, left + half * 1.58, base - height * 0.36));
    p.drawPath(letter);
}

QPainterPath arrowOutline(const QRectF& b) {
    return polyline(b,
                    {{0.2, 0.06},
                     {0.2, 0.8},
                     {0.38, 0.64},
                     {0.5, 0.92},
                     {0.62, 0.86},
                     {0.5, 0.6},
                     {0.74, 0.58}},
                    true);
}

}  // namespace

void pin(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawEllipse(part(b, 0.28, 0.06, 0.44, 0.44));
    p.drawLine(at(b, 0.5, 0.5), at(b, 0.5, 0.94));
}

void pinFill(QPainter& p, const QRectF& b, const QColor& c) {
    pin(p, b, c);
    p.setBrush(c);
    p.drawEllipse(part(b, 0.28, 0.06, 0.44, 0.44));
}

void textformat(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    letterA(p, b, 0.02, 0.86, 0.72);
    p.drawEllipse(part(b, 0.62, 0.5, 0.26, 0.34));
    p.drawLine(at(b, 0.9, 0.46), at(b, 0.9, 0.86));
}

void textformatSize(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    letterA(p, b, 0.14, 0.88, 0.76);
}

void eyeSlash(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    QPainterPath eye;
    eye.moveTo(at(b, 0.06, 0.5));
    eye.quadTo(at(b, 0.5, 0.08), at(b, 0.94, 0.5));
    eye.quadTo(at(b, 0.5, 0.92), at(b, 0.06, 0.5));
    p.drawPath(eye);
    p.drawEllipse(at(b, 0.5, 0.5), b.width() * 0.12, b.width() * 0.12);
    p.drawLine(at(b, 0.14, 0.9), at(b, 0.86, 0.1));
}

void dropFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawPath(curves(b, {0.5, 0.06},
                      {{{{0.66, 0.32}, {0.84, 0.5}, {0.84, 0.64}}},
                       {{{0.84, 0.84}, {0.68, 0.96}, {0.5, 0.96}}},
                       {{{0.32, 0.96}, {0.16, 0.84}, {0.16, 0.64}}},
                       {{{0.16, 0.5}, {0.34, 0.32}, {0.5, 0.06}}}}));
}

void squareshapeSplit3x3(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.drawRect(part(b, 0.06 + i * 0.31, 0.06 + j * 0.31, 0.26, 0.26));
}

void rectangleFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawRoundedRect(part(b, 0.04, 0.2, 0.92, 0.6), b.width() * 0.1, b.width() * 0.1);
}

void captionsBubble(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawRoundedRect(part(b, 0.04, 0.1, 0.92, 0.64), b.width() * 0.14, b.width() * 0.14);
    p.drawLine(at(b, 0.3, 0.74), at(b, 0.22, 0.94));
    p.drawLine(at(b, 0.22, 0.34), at(b, 0.6, 0.34));
    p.drawLine(at(b, 0.22, 0.52), at(b, 0.78, 0.52));
}

void personTextRectangle(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawRoundedRect(part(b, 0.04, 0.14, 0.92, 0.72), b.width() * 0.12, b.width() * 0.12);
    person(p, part(b, 0.14, 0.28, 0.36, 0.44), c);
    outline(p, b, c, 0.1);
    p.drawLine(at(b, 0.6, 0.4), at(b, 0.84, 0.4));
    p.drawLine(at(b, 0.6, 0.6), at(b, 0.78, 0.6));
}

void personCropRectangleFill(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawRoundedRect(part(b, 0.04, 0.12, 0.92, 0.76), b.width() * 0.14, b.width() * 0.14);
    QColor cut = c;
    cut.setAlphaF(0.35f);
    person(p, part(b, 0.26, 0.2, 0.48, 0.68), cut);
}

void rectangleInsetFilledAndPersonFilled(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.1);
    p.drawRoundedRect(part(b, 0.04, 0.12, 0.92, 0.76), b.width() * 0.1, b.width() * 0.1);
    person(p, part(b, 0.52, 0.38, 0.36, 0.42), c);
}

void anchorGrid(QPainter& p, const QRectF& b, const QColor& c, int cell) {
    const double step = b.width() / 3;
    const double side = step * 0.72;
    for (int i = 0; i < 9; ++i) {
        const QRectF square(b.left() + (i % 3) * step + (step - side) / 2,
                            b.top() + (i / 3) * step + (step - side) / 2, side, side);
        if (i == cell) {
            solid(p, c);
        } else {
            p.setPen(QPen(c, std::max(0.8, b.width() * 0.06)));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(square, side * 0.2, side * 0.2);
    }
}

void paintbrush(QPainter& p, const QRectF& b, const QColor& c) {
    const QPainterPath handle = polyline(b, {{0.92, 0.08}, {0.48, 0.58}, {0.42, 0.52}}, true);
    outline(p, b, c, 0.1);
    p.setBrush(c);
    p.drawPath(handle);
    QPainterPath tip;
    tip.moveTo(at(b, 0.36, 0.56));
    tip.quadTo(at(b, 0.5, 0.66), at(b, 0.42, 0.78));
    tip.quadTo(at(b, 0.3, 0.94), at(b, 0.08, 0.92));
    tip.quadTo(at(b, 0.2, 0.84), at(b, 0.2, 0.7));
    tip.quadTo(at(b, 0.24, 0.56), at(b, 0.36, 0.56));
    solid(p, c);
    p.drawPath(tip);
}

void paintpalette(QPainter& p, const QRectF& b, const QColor& c) {
    const QPainterPath board = curves(b, {0.5, 0.06},
                                      {{{{0.86, 0.06}, {0.98, 0.36}, {0.94, 0.56}}},
                                       {{{0.9, 0.74}, {0.7, 0.64}, {0.64, 0.76}}},
                                       {{{0.58, 0.9}, {0.62, 0.96}, {0.46, 0.94}}},
                                       {{{0.16, 0.92}, {0.04, 0.72}, {0.04, 0.5}}},
                                       {{{0.04, 0.24}, {0.24, 0.06}, {0.5, 0.06}}}});
    QPainterPath wells;
    for (auto [fx, fy] : {std::pair{0.28, 0.4}, {0.46, 0.24}, {0.68, 0.28}, {0.28, 0.66}})
        wells.addEllipse(at(b, fx, fy), b.width() * 0.08, b.width() * 0.08);
    solid(p, c);
    p.drawPath(board.subtracted(wells));
}

void sparkles(QPainter& p, const QRectF& b, const QColor& c) {
    star(p, at(b, 0.4, 0.56), b.width() * 0.36, c);
    star(p, at(b, 0.8, 0.2), b.width() * 0.18, c);
    star(p, at(b, 0.82, 0.8), b.width() * 0.12, c);
}

void cursorarrow(QPainter& p, const QRectF& b, const QColor& c) {
    outline(p, b, c, 0.08);
    p.drawPath(arrowOutline(part(b, 0.1, 0.0, 1.0, 1.0)));
}

void cursorarrowMotionlines(QPainter& p, const QRectF& b, const QColor& c) {
    solid(p, c);
    p.drawPath(arrowOutline(part(b, 0.26, 0.0, 1.0, 1.0)));
    outline(p, b, c, 0.08);
    p.drawLine(at(b, 0.04, 0.34), at(b, 0.3, 0.34));
    p.drawLine(at(b, 0.1, 0.52), at(b, 0.34, 0.52));
    p.drawLine(at(b, 0.16, 0.7), at(b, 0.38, 0.7));
}

}  // namespace vm::symbol_drawings
