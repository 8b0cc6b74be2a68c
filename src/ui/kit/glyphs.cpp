#include "ui/kit/glyphs.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace vm {

QPainterPath glyphPath(Glyph glyph, double s) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::play:
            path.moveTo(0.18 * s, 0.05 * s);
            path.lineTo(0.92 * s, 0.5 * s);
            path.lineTo(0.18 * s, 0.95 * s);
            path.closeSubpath();
            break;
        case Glyph::pause:
            path.addRoundedRect(QRectF(0.14 * s, 0.06 * s, 0.26 * s, 0.88 * s), 0.05 * s, 0.05 * s);
            path.addRoundedRect(QRectF(0.6 * s, 0.06 * s, 0.26 * s, 0.88 * s), 0.05 * s, 0.05 * s);
            break;
        case Glyph::enterFullscreen:
        case Glyph::exitFullscreen: {
            // Two diagonal arrows: outwards to enter, inwards to leave.
            bool out = glyph == Glyph::enterFullscreen;
            auto arrow = [&](QPointF tip, QPointF tail, double dx, double dy) {
                path.moveTo(tail);
                path.lineTo(tip);
                path.moveTo(tip + QPointF(dx * 0.38 * s, 0));
                path.lineTo(tip);
                path.lineTo(tip + QPointF(0, dy * 0.38 * s));
            };
            QPointF a(0.08 * s, 0.08 * s), b(0.44 * s, 0.44 * s);
            QPointF c(0.92 * s, 0.92 * s), d(0.56 * s, 0.56 * s);
            if (out) {
                arrow(a, b, 1, 1);
                arrow(c, d, -1, -1);
            } else {
                arrow(b, a, -1, -1);
                arrow(d, c, 1, 1);
            }
            break;
        }
        case Glyph::chevronLeft:
            path.moveTo(0.66 * s, 0.1 * s);
            path.lineTo(0.3 * s, 0.5 * s);
            path.lineTo(0.66 * s, 0.9 * s);
            break;
        case Glyph::undo:
        case Glyph::redo: {
            // A U-turn arrow, its bow on the right for undo and mirrored for redo.
            bool undo = glyph == Glyph::undo;
            auto x = [&](double v) { return (undo ? v : 1 - v) * s; };
            path.moveTo(x(0.3), 0.8 * s);
            path.lineTo(x(0.62), 0.8 * s);
            path.arcTo(QRectF(undo ? x(0.38) : x(0.86), 0.3 * s, 0.5 * s, 0.5 * s), -90,
                       undo ? 180 : -180);
            path.lineTo(x(0.14), 0.3 * s);
            path.moveTo(x(0.34), 0.1 * s);
            path.lineTo(x(0.14), 0.3 * s);
            path.lineTo(x(0.34), 0.5 * s);
            break;
        }
        case Glyph::exportArrow:
            path.moveTo(0.36 * s, 0.42 * s);
            path.lineTo(0.16 * s, 0.42 * s);
            path.lineTo(0.16 * s, 0.94 * s);
            path.lineTo(0.84 * s, 0.94 * s);
            path.lineTo(0.84 * s, 0.42 * s);
            path.lineTo(0.64 * s, 0.42 * s);
            path.moveTo(0.5 * s, 0.64 * s);
            path.lineTo(0.5 * s, 0.04 * s);
            path.moveTo(0.32 * s, 0.2 * s);
            path.lineTo(0.5 * s, 0.04 * s);
            path.lineTo(0.68 * s, 0.2 * s);
            break;
        case Glyph::stop:
            path.addRoundedRect(QRectF(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s), 0.12 * s, 0.12 * s);
            break;
        case Glyph::trash:
            // A lid with its handle over a can that narrows towards the bottom.
            path.moveTo(0.12 * s, 0.24 * s);
            path.lineTo(0.88 * s, 0.24 * s);
            path.moveTo(0.38 * s, 0.24 * s);
            path.lineTo(0.38 * s, 0.1 * s);
            path.lineTo(0.62 * s, 0.1 * s);
            path.lineTo(0.62 * s, 0.24 * s);
            path.moveTo(0.22 * s, 0.24 * s);
            path.lineTo(0.28 * s, 0.9 * s);
            path.lineTo(0.72 * s, 0.9 * s);
            path.lineTo(0.78 * s, 0.24 * s);
            break;
        case Glyph::folder:
            path.moveTo(0.08 * s, 0.22 * s);
            path.lineTo(0.4 * s, 0.22 * s);
            path.lineTo(0.5 * s, 0.32 * s);
            path.lineTo(0.92 * s, 0.32 * s);
            path.lineTo(0.92 * s, 0.82 * s);
            path.lineTo(0.08 * s, 0.82 * s);
            path.closeSubpath();
            break;
    }
    return path;
}

bool glyphIsFilled(Glyph glyph) {
    return glyph == Glyph::play || glyph == Glyph::pause || glyph == Glyph::stop;
}

void paintGlyph(QPainter& painter, Glyph glyph, QPointF origin, double size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    QPainterPath path = glyphPath(glyph, size);
    if (glyphIsFilled(glyph)) {
        painter.fillPath(path, color);
    } else {
        painter.strokePath(path, QPen(color, std::max(1.5, size * 0.12), Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
    }
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size, double devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(painter, glyph, {1, 1}, size - 2, color);
    painter.end();
    return QIcon(pixmap);
}

GlyphButton::GlyphButton(Glyph glyph, int side, double glyphSize, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), side_(side), glyphSize_(glyphSize) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void GlyphButton::setGlyph(Glyph glyph) {
    if (glyph_ != glyph) {
        glyph_ = glyph;
        update();
    }
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(foregroundRole());
    if (!isEnabled()) {
        color.setAlphaF(0.3);
    } else if (isDown()) {
        color.setAlphaF(color.alphaF() * 0.6);
    }
    paintGlyph(painter, glyph_, {(width() - glyphSize_) / 2, (height() - glyphSize_) / 2},
               glyphSize_, color);
}

}  // namespace vm
