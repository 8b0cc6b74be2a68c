#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/kit/picker_symbols.h"

// The segment bars' and pills' symbols, drawn like the other timeline symbols: square box
// `b`, strokes scaled with it.
namespace vm::detail {

namespace {

void plus(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.drawLine(at(b, 0.5, 0.14), at(b, 0.5, 0.86));
    p.drawLine(at(b, 0.14, 0.5), at(b, 0.86, 0.5));
}

void magnifier(QPainter& p, const QRectF& b, const QPen& line) {
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(part(b, 0.08, 0.08, 0.62, 0.62));
    p.drawLine(at(b, 0.62, 0.62), at(b, 0.92, 0.92));
    p.drawLine(at(b, 0.39, 0.24), at(b, 0.39, 0.54));
    p.drawLine(at(b, 0.24, 0.39), at(b, 0.54, 0.39));
}

void person(QPainter& p, const QRectF& b, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(part(b, 0.0, 0.0, 0.4, 0.4).translated(b.width() * 0.3, b.height() * 0.08));
    QPainterPath body;
    body.addRoundedRect(part(b, 0.18, 0.54, 0.64, 0.34), b.width() * 0.16, b.width() * 0.16);
    p.drawPath(body);
}

// A 3 × 3 grid of small squares, the one at `cell` (row-major, 0 … 8) filled.
void anchorGrid(QPainter& p, const QRectF& b, int cell, const QColor& color) {
    const double step = b.width() / 3;
    const double side = step * 0.72;
    for (int i = 0; i < 9; ++i) {
        QRectF square(b.left() + (i % 3) * step + (step - side) / 2,
                      b.top() + (i / 3) * step + (step - side) / 2, side, side);
        if (i == cell) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        } else {
            p.setPen(QPen(color, std::max(0.8, b.width() * 0.06)));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(square, side * 0.2, side * 0.2);
    }
}

// A four-pointed star centred at c with radius r.
void star(QPainter& p, QPointF c, double r, const QColor& color) {
    QPainterPath path;
    const double k = r * 0.28;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

}  // namespace

bool drawSegmentSymbol(QPainter& p, std::string_view name, const QRectF& b, const QColor& color) {
    const double w = b.width();
    QPen line(color, std::max(1.1, w * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == "plus") {
        plus(p, b, line);
    } else if (name == "plus.magnifyingglass") {
        magnifier(p, b, line);
    } else if (name == "pin" || name == "pin.fill") {
        p.setPen(line);
        p.setBrush(name == "pin.fill" ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawEllipse(part(b, 0.28, 0.06, 0.44, 0.44));
        p.drawLine(at(b, 0.5, 0.5), at(b, 0.5, 0.94));
    } else if (name == "textformat" || name == "textformat.size") {
        QFont font;
        font.setPixelSize(std::max(1, static_cast<int>(std::round(w * 0.8))));
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        p.drawText(b, Qt::AlignCenter, name == "textformat" ? "Aa" : "A");
    } else if (name == "eye.slash") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QPainterPath eye;
        eye.moveTo(at(b, 0.06, 0.5));
        eye.quadTo(at(b, 0.5, 0.08), at(b, 0.94, 0.5));
        eye.quadTo(at(b, 0.5, 0.92), at(b, 0.06, 0.5));
        p.drawPath(eye);
        p.drawEllipse(at(b, 0.5, 0.5), w * 0.12, w * 0.12);
        p.drawLine(at(b, 0.14, 0.9), at(b, 0.86, 0.1));
    } else if (name == "drop.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath drop;
        drop.moveTo(at(b, 0.5, 0.06));
        drop.cubicTo(at(b, 0.66, 0.32), at(b, 0.84, 0.5), at(b, 0.84, 0.64));
        drop.cubicTo(at(b, 0.84, 0.84), at(b, 0.68, 0.96), at(b, 0.5, 0.96));
        drop.cubicTo(at(b, 0.32, 0.96), at(b, 0.16, 0.84), at(b, 0.16, 0.64));
        drop.cubicTo(at(b, 0.16, 0.5), at(b, 0.34, 0.32), at(b, 0.5, 0.06));
        p.drawPath(drop);
    } else if (name == "squareshape.split.3x3") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.drawRect(part(b, 0.06 + i * 0.31, 0.06 + j * 0.31, 0.26, 0.26));
    } else if (name == "rectangle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(part(b, 0.04, 0.2, 0.92, 0.6), w * 0.1, w * 0.1);
    } else if (name == "captions.bubble") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QPainterPath bubble;
        bubble.addRoundedRect(part(b, 0.04, 0.1, 0.92, 0.64), w * 0.14, w * 0.14);
        p.drawPath(bubble);
        p.drawLine(at(b, 0.3, 0.74), at(b, 0.22, 0.94));
        p.drawLine(at(b, 0.22, 0.34), at(b, 0.6, 0.34));
        p.drawLine(at(b, 0.22, 0.52), at(b, 0.78, 0.52));
    } else if (name == "person.text.rectangle") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(part(b, 0.04, 0.14, 0.92, 0.72), w * 0.12, w * 0.12);
        person(p, part(b, 0.14, 0.28, 0.36, 0.44), color);
        p.setPen(line);
        p.drawLine(at(b, 0.6, 0.4), at(b, 0.84, 0.4));
        p.drawLine(at(b, 0.6, 0.6), at(b, 0.78, 0.6));
    } else if (name == "person.crop.rectangle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(part(b, 0.04, 0.12, 0.92, 0.76), w * 0.14, w * 0.14);
        QColor cut = color;
        cut.setAlphaF(0.35f);
        person(p, part(b, 0.26, 0.2, 0.48, 0.68), cut);
    } else if (name == "rectangle.inset.filled.and.person.filled") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(part(b, 0.04, 0.12, 0.92, 0.76), w * 0.1, w * 0.1);
        person(p, part(b, 0.52, 0.38, 0.36, 0.42), color);
    } else if (name.starts_with("square.grid.3x3.")) {
        static constexpr std::string_view kCells[] = {"topleft",    "topmiddle",    "topright",
                                                      "middleleft", "middle",       "middleright",
                                                      "bottomleft", "bottommiddle", "bottomright"};
        std::string_view place = name.substr(16);
        place = place.substr(0, place.find('.'));
        const auto* found = std::find(std::begin(kCells), std::end(kCells), place);
        anchorGrid(p, b, static_cast<int>(found - std::begin(kCells)), color);
    } else if (name == "paintbrush") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath handle;
        handle.moveTo(at(b, 0.92, 0.08));
        handle.lineTo(at(b, 0.48, 0.58));
        handle.lineTo(at(b, 0.42, 0.52));
        handle.closeSubpath();
        p.setPen(line);
        p.drawPath(handle);
        p.setPen(Qt::NoPen);
        QPainterPath tip;
        tip.moveTo(at(b, 0.36, 0.56));
        tip.quadTo(at(b, 0.5, 0.66), at(b, 0.42, 0.78));
        tip.quadTo(at(b, 0.3, 0.94), at(b, 0.08, 0.92));
        tip.quadTo(at(b, 0.2, 0.84), at(b, 0.2, 0.7));
        tip.quadTo(at(b, 0.24, 0.56), at(b, 0.36, 0.56));
        p.drawPath(tip);
    } else if (name == "sparkles") {
        star(p, at(b, 0.4, 0.56), w * 0.36, color);
        star(p, at(b, 0.8, 0.2), w * 0.18, color);
        star(p, at(b, 0.82, 0.8), w * 0.12, color);
    } else if (name == "arrow.up.left.and.arrow.down.right") {
        p.setPen(line);
        p.drawLine(at(b, 0.14, 0.14), at(b, 0.86, 0.86));
        p.drawLine(at(b, 0.14, 0.14), at(b, 0.44, 0.14));
        p.drawLine(at(b, 0.14, 0.14), at(b, 0.14, 0.44));
        p.drawLine(at(b, 0.86, 0.86), at(b, 0.56, 0.86));
        p.drawLine(at(b, 0.86, 0.86), at(b, 0.86, 0.56));
    } else {
        return drawTeleprompterSymbol(p, name, b, color);
    }
    return true;
}

}  // namespace vm::detail
