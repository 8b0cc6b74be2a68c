#include "ui/kit/picker_symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vm {

namespace {

void slash(QPainter& p, const QRectF& b, const QColor& color) {
    p.setPen(QPen(color, b.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(b.left() + b.width() * 0.1, b.top() + b.height() * 0.1),
               QPointF(b.right() - b.width() * 0.1, b.bottom() - b.height() * 0.1));
}

// A speaker with `waves` sound arcs (0 to 3), or struck through when `on` is false;
// filled or drawn in outline.
void speaker(QPainter& p, const QRectF& b, const QColor& color, bool on, int waves = 2,
             bool filled = true) {
    double w = b.width(), h = b.height();
    QPainterPath body;
    body.moveTo(b.left() + w * 0.08, b.top() + h * 0.36);
    body.lineTo(b.left() + w * 0.28, b.top() + h * 0.36);
    body.lineTo(b.left() + w * 0.52, b.top() + h * 0.14);
    body.lineTo(b.left() + w * 0.52, b.top() + h * 0.86);
    body.lineTo(b.left() + w * 0.28, b.top() + h * 0.64);
    body.lineTo(b.left() + w * 0.08, b.top() + h * 0.64);
    body.closeSubpath();
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(QPen(color, std::max(1.0, w * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(body);
    if (!on) {
        slash(p, b, color);
        return;
    }
    p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double radii[] = {0.16, 0.28, 0.4};
    for (int i = 0; i < std::min(waves, 3); ++i) {
        double r = waves == 2 ? (i == 0 ? 0.2 : 0.36) : radii[i];
        QRectF arc(b.left() + w * 0.52 - w * r, b.center().y() - h * r, 2 * w * r, 2 * h * r);
        p.drawArc(arc, -45 * 16, 90 * 16);
    }
}

void microphone(QPainter& p, const QRectF& b, const QColor& color, bool on, bool filled = true) {
    double w = b.width(), h = b.height();
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    } else {
        p.setPen(QPen(color, std::max(1.0, w * 0.08)));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(QRectF(b.left() + w * 0.36, b.top() + h * 0.06, w * 0.28, h * 0.52), w * 0.14,
                      w * 0.14);
    p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(b.left() + w * 0.24, b.top() + h * 0.2, w * 0.52, h * 0.5), 180 * 16,
              180 * 16);
    p.drawLine(QPointF(b.center().x(), b.top() + h * 0.7),
               QPointF(b.center().x(), b.bottom() - h * 0.08));
    if (!on)
        slash(p, b, color);
}

void camera(QPainter& p, const QRectF& b, const QColor& color, bool on) {
    double w = b.width(), h = b.height();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(b.left() + w * 0.04, b.top() + h * 0.26, w * 0.62, h * 0.48), w * 0.1,
                      w * 0.1);
    QPainterPath lens;
    lens.moveTo(b.left() + w * 0.7, b.center().y());
    lens.lineTo(b.right() - w * 0.04, b.top() + h * 0.28);
    lens.lineTo(b.right() - w * 0.04, b.bottom() - h * 0.28);
    lens.closeSubpath();
    p.drawPath(lens);
    if (!on)
        slash(p, b, color);
}

}  // namespace

void drawSymbol(QPainter& p, std::string_view name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Symbols keep a square aspect inside their box.
    double side = std::min(box.width(), box.height());
    QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    double w = side;
    QPen line(color, std::max(1.2, w * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == "display") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(b.left() + w * 0.06, b.top() + w * 0.14, w * 0.88, w * 0.58),
                          w * 0.06, w * 0.06);
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.72),
                   QPointF(b.center().x(), b.top() + w * 0.86));
        p.drawLine(QPointF(b.left() + w * 0.3, b.top() + w * 0.88),
                   QPointF(b.right() - w * 0.3, b.top() + w * 0.88));
    } else if (name == "macwindow") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QRectF frame(b.left() + w * 0.06, b.top() + w * 0.14, w * 0.88, w * 0.72);
        p.drawRoundedRect(frame, w * 0.08, w * 0.08);
        p.drawLine(QPointF(frame.left(), frame.top() + w * 0.2),
                   QPointF(frame.right(), frame.top() + w * 0.2));
    } else if (name == "rectangle.dashed") {
        QPen dashed = line;
        dashed.setDashPattern({1.6, 1.6});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(b.left() + w * 0.08, b.top() + w * 0.2, w * 0.84, w * 0.6),
                          w * 0.06, w * 0.06);
    } else if (name == "speaker.wave.2.fill" || name == "speaker.slash.fill") {
        speaker(p, b, color, name == "speaker.wave.2.fill");
    } else if (name == "speaker.wave.1" || name == "speaker.wave.1.fill" ||
               name == "speaker.wave.3") {
        speaker(p, b, color, true, name == "speaker.wave.3" ? 3 : 1, name == "speaker.wave.1.fill");
    } else if (name == "speaker.slash") {
        speaker(p, b, color, false, 0, false);
    } else if (name == "mic.fill" || name == "mic.slash.fill" || name == "mic") {
        microphone(p, b, color, name != "mic.slash.fill", name != "mic");
    } else if (name == "stop.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(b.adjusted(w * 0.18, w * 0.18, -w * 0.18, -w * 0.18), w * 0.1, w * 0.1);
    } else if (name == "square.and.arrow.down") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        tray.moveTo(b.left() + w * 0.32, b.top() + w * 0.38);
        tray.lineTo(b.left() + w * 0.14, b.top() + w * 0.38);
        tray.lineTo(b.left() + w * 0.14, b.bottom() - w * 0.06);
        tray.lineTo(b.right() - w * 0.14, b.bottom() - w * 0.06);
        tray.lineTo(b.right() - w * 0.14, b.top() + w * 0.38);
        tray.lineTo(b.right() - w * 0.32, b.top() + w * 0.38);
        p.drawPath(tray);
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.04),
                   QPointF(b.center().x(), b.top() + w * 0.62));
        p.drawLine(QPointF(b.center().x() - w * 0.16, b.top() + w * 0.46),
                   QPointF(b.center().x(), b.top() + w * 0.62));
        p.drawLine(QPointF(b.center().x() + w * 0.16, b.top() + w * 0.46),
                   QPointF(b.center().x(), b.top() + w * 0.62));
    } else if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(b.left() + w * 0.5, b.top() + w * 0.06);
        triangle.lineTo(b.right() - w * 0.04, b.top() + w * 0.9);
        triangle.lineTo(b.left() + w * 0.04, b.top() + w * 0.9);
        triangle.closeSubpath();
        p.setPen(QPen(color, w * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        QColor mark = QColor::fromRgbF(0, 0, 0, 0.7f);
        p.setPen(QPen(mark, w * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.36),
                   QPointF(b.center().x(), b.top() + w * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(QPointF(b.center().x(), b.top() + w * 0.75), w * 0.06, w * 0.06);
    } else if (name == "video.fill" || name == "video.slash.fill") {
        camera(p, b, color, name == "video.fill");
    } else if (name == "timer") {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        QRectF dial(b.left() + w * 0.1, b.top() + w * 0.14, w * 0.8, w * 0.8);
        p.drawEllipse(dial);
        p.drawLine(dial.center(), QPointF(dial.center().x(), dial.top() + w * 0.18));
        p.drawLine(QPointF(b.center().x() - w * 0.12, b.top() + w * 0.04),
                   QPointF(b.center().x() + w * 0.12, b.top() + w * 0.04));
    } else if (name == "record.circle.fill") {
        p.setPen(QPen(color, w * 0.1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(b.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(b.adjusted(w * 0.28, w * 0.28, -w * 0.28, -w * 0.28));
    } else {
        detail::drawTimelineSymbol(p, name, b, color);
    }
    p.restore();
}

QIcon symbolIcon(std::string_view name, const QColor& color, int size, double devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(0, 0, size, size), color);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace vm
