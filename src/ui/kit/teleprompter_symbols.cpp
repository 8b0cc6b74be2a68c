#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/picker_symbols.h"

// The teleprompter's toolbar symbols and the tray window's teleprompter row, drawn like
// the other symbols: square box `b`, strokes scaled with it.
namespace vm::detail {

namespace {

void lines(QPainter& p, const QRectF& b, const QPen& pen, std::initializer_list<double> widths) {
    p.setPen(pen);
    double y = 0.2;
    const double step = widths.size() > 3 ? 0.2 : 0.3;
    for (double w : widths) {
        p.drawLine(at(b, 0.1, y), at(b, 0.1 + w, y));
        y += step;
    }
}

// A letter "A" with a small arrow beside it: up for larger, down for smaller.
void textSize(QPainter& p, const QRectF& b, const QPen& pen, bool larger) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double s = larger ? 1.0 : 0.78;
    const double top = 1 - 0.85 * s;
    QPainterPath letter;
    letter.moveTo(at(b, 0.04, 0.92));
    letter.lineTo(at(b, 0.04 + 0.3 * s, top));
    letter.lineTo(at(b, 0.04 + 0.6 * s, 0.92));
    letter.moveTo(at(b, 0.04 + 0.14 * s, 0.92 - 0.3 * s));
    letter.lineTo(at(b, 0.04 + 0.46 * s, 0.92 - 0.3 * s));
    p.drawPath(letter);
    const double x = 0.84;
    if (larger) {
        p.drawLine(at(b, x, 0.62), at(b, x, 0.14));
        p.drawLine(at(b, x - 0.12, 0.28), at(b, x, 0.14));
        p.drawLine(at(b, x + 0.12, 0.28), at(b, x, 0.14));
    } else {
        p.drawLine(at(b, x, 0.14), at(b, x, 0.62));
        p.drawLine(at(b, x - 0.12, 0.48), at(b, x, 0.62));
        p.drawLine(at(b, x + 0.12, 0.48), at(b, x, 0.62));
    }
}

// A tortoise: a domed shell over four stubby legs, the head to the right.
void tortoise(QPainter& p, const QRectF& b, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath shell;
    shell.moveTo(at(b, 0.0, 0.72));
    shell.cubicTo(at(b, 0.0, 0.06), at(b, 0.78, 0.06), at(b, 0.78, 0.72));
    shell.closeSubpath();
    p.drawPath(shell);
    p.drawEllipse(part(b, 0.7, 0.36, 0.3, 0.26));
    for (double x : {0.06, 0.56})
        p.drawRoundedRect(part(b, x, 0.66, 0.16, 0.26), b.width() * 0.05, b.width() * 0.05);
}

// A hare: a long body leaning forward, two tall ears, a hind leg.
void hare(QPainter& p, const QRectF& b, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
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

}  // namespace

bool drawTeleprompterSymbol(QPainter& p, std::string_view name, const QRectF& b,
                            const QColor& color) {
    const double w = b.width();
    QPen line(color, std::max(1.1, w * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == "line.3.horizontal") {
        line.setWidthF(std::max(1.2, w * 0.12));
        p.setPen(line);
        for (double y : {0.22, 0.5, 0.78})
            p.drawLine(at(b, 0.08, y), at(b, 0.92, y));
    } else if (name == "text.alignleft") {
        lines(p, b, line, {0.8, 0.55, 0.8, 0.45});
    } else if (name == "square.and.pencil") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QPainterPath box;
        box.moveTo(at(b, 0.5, 0.12));
        box.lineTo(at(b, 0.12, 0.12));
        box.lineTo(at(b, 0.12, 0.88));
        box.lineTo(at(b, 0.88, 0.88));
        box.lineTo(at(b, 0.88, 0.5));
        p.drawPath(box);
        p.drawLine(at(b, 0.42, 0.58), at(b, 0.9, 0.1));
    } else if (name == "checkmark.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(b.adjusted(w * 0.02, w * 0.02, -w * 0.02, -w * 0.02));
        // The check in the dark of the toolbar, as if cut out of the disc.
        QPen cut(QColor(0, 0, 0, 190), std::max(1.2, w * 0.12), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        p.setPen(cut);
        p.setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(at(b, 0.28, 0.52));
        check.lineTo(at(b, 0.44, 0.68));
        check.lineTo(at(b, 0.72, 0.34));
        p.drawPath(check);
    } else if (name == "play.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath play;
        play.moveTo(at(b, 0.2, 0.08));
        play.lineTo(at(b, 0.9, 0.5));
        play.lineTo(at(b, 0.2, 0.92));
        play.closeSubpath();
        p.drawPath(play);
    } else if (name == "pause.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(part(b, 0.16, 0.08, 0.24, 0.84), w * 0.05, w * 0.05);
        p.drawRoundedRect(part(b, 0.6, 0.08, 0.24, 0.84), w * 0.05, w * 0.05);
    } else if (name == "tortoise.fill") {
        tortoise(p, b, color);
    } else if (name == "hare.fill") {
        hare(p, b, color);
    } else if (name == "textformat.size.smaller" || name == "textformat.size.larger") {
        textSize(p, b, line, name == "textformat.size.larger");
    } else if (name == "circle.righthalf.filled") {
        p.setPen(QPen(color, std::max(1.0, w * 0.1)));
        p.setBrush(Qt::NoBrush);
        const QRectF disc = b.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08);
        p.drawEllipse(disc);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPie(disc, -90 * 16, 180 * 16);
    } else if (name == "xmark") {
        p.setPen(line);
        p.drawLine(at(b, 0.18, 0.18), at(b, 0.82, 0.82));
        p.drawLine(at(b, 0.82, 0.18), at(b, 0.18, 0.82));
    } else if (name == "arrow.down.forward") {
        line.setWidthF(std::max(1.3, w * 0.13));
        p.setPen(line);
        p.drawLine(at(b, 0.16, 0.16), at(b, 0.84, 0.84));
        p.drawLine(at(b, 0.84, 0.84), at(b, 0.84, 0.42));
        p.drawLine(at(b, 0.84, 0.84), at(b, 0.42, 0.84));
    } else {
        return false;
    }
    return true;
}

}  // namespace vm::detail
