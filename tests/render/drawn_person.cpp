#include "drawn_person.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

#include "image/pixels.h"

namespace vm::test {
namespace {

void drawRoom(QPainter& p, double w, double h) {
    QLinearGradient wall(0, 0, w, h);
    wall.setColorAt(0, QColor(214, 205, 190));
    wall.setColorAt(1, QColor(176, 166, 150));
    p.fillRect(QRectF(0, 0, w, h), wall);
    // A picture frame and a shelf with books on the wall, a plant, a desk edge.
    p.fillRect(QRectF(w * 0.06, h * 0.12, w * 0.16, h * 0.22), QColor(92, 70, 50));
    p.fillRect(QRectF(w * 0.075, h * 0.145, w * 0.13, h * 0.17), QColor(120, 160, 190));
    p.fillRect(QRectF(w * 0.72, h * 0.30, w * 0.24, h * 0.025), QColor(110, 84, 60));
    const QColor books[] = {QColor(150, 40, 40), QColor(40, 90, 140), QColor(200, 170, 60),
                            QColor(60, 120, 70)};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(w * (0.74 + i * 0.035), h * (0.19 + (i % 2) * 0.02), w * 0.028,
                          h * (0.11 - (i % 2) * 0.02)),
                   books[i]);
    p.setBrush(QColor(150, 100, 70));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(w * 0.85, h * 0.70, w * 0.08, h * 0.14));
    p.setBrush(QColor(60, 130, 60));
    p.drawEllipse(QRectF(w * 0.82, h * 0.52, w * 0.14, h * 0.2));
    p.fillRect(QRectF(0, h * 0.9, w, h * 0.1), QColor(120, 95, 70));
}

QPainterPath personShape(double w, double h, double cx) {
    const double unit = std::min(w, h);
    const double headW = unit * 0.30, headH = unit * 0.40;
    const double headTop = h * 0.16;
    QPainterPath path;
    path.addEllipse(QRectF(cx - headW / 2, headTop, headW, headH));
    path.addRect(QRectF(cx - unit * 0.07, headTop + headH * 0.8, unit * 0.14, unit * 0.14));
    const double shoulderY = headTop + headH + unit * 0.06;
    const double torsoW = unit * 0.95;
    path.addRoundedRect(QRectF(cx - torsoW / 2, shoulderY, torsoW, h - shoulderY + unit * 0.3),
                        unit * 0.22, unit * 0.22);
    return path.simplified();
}

void drawPerson(QPainter& p, double w, double h, double cx) {
    const double unit = std::min(w, h);
    const double headW = unit * 0.30, headH = unit * 0.40;
    const double headTop = h * 0.16;
    const QColor skin(224, 172, 140);
    p.setPen(Qt::NoPen);
    const double shoulderY = headTop + headH + unit * 0.06;
    const double torsoW = unit * 0.95;
    QLinearGradient shirt(0, shoulderY, 0, h);
    shirt.setColorAt(0, QColor(52, 74, 112));
    shirt.setColorAt(1, QColor(34, 48, 78));
    p.setBrush(shirt);
    p.drawRoundedRect(QRectF(cx - torsoW / 2, shoulderY, torsoW, h - shoulderY + unit * 0.3),
                      unit * 0.22, unit * 0.22);
    p.setBrush(skin.darker(110));
    p.drawRect(QRectF(cx - unit * 0.07, headTop + headH * 0.8, unit * 0.14, unit * 0.14));
    // Collar opening.
    QPainterPath collar;
    collar.moveTo(cx - unit * 0.09, shoulderY);
    collar.lineTo(cx + unit * 0.09, shoulderY);
    collar.lineTo(cx, shoulderY + unit * 0.12);
    collar.closeSubpath();
    p.setBrush(skin.darker(110));
    p.drawPath(collar);
    const QRectF head(cx - headW / 2, headTop, headW, headH);
    QRadialGradient face(head.center() + QPointF(-headW * 0.1, -headH * 0.1), headW * 0.7);
    face.setColorAt(0, skin.lighter(108));
    face.setColorAt(1, skin.darker(112));
    p.setBrush(face);
    p.drawEllipse(head);
    // Hair: the top of the head.
    p.setBrush(QColor(58, 38, 26));
    p.save();
    p.setClipRect(QRectF(head.left() - 2, head.top() - 2, headW + 4, headH * 0.33));
    p.drawEllipse(head);
    p.restore();
    // Eyes, brows, nose, mouth.
    p.setBrush(QColor(40, 30, 25));
    for (const double side : {-1.0, 1.0}) {
        const double ex = cx + side * headW * 0.2;
        p.drawEllipse(QPointF(ex, headTop + headH * 0.47), headW * 0.05, headH * 0.03);
        p.drawRect(QRectF(ex - headW * 0.09, headTop + headH * 0.38, headW * 0.18, headH * 0.025));
    }
    p.setBrush(skin.darker(125));
    p.drawEllipse(QPointF(cx, headTop + headH * 0.62), headW * 0.05, headH * 0.04);
    p.setBrush(QColor(170, 80, 80));
    p.drawEllipse(QPointF(cx, headTop + headH * 0.76), headW * 0.14, headH * 0.035);
}

}  // namespace

QImage drawnWebcamFrame(QSize size, bool withPerson, double centreX, QImage* silhouette) {
    QImage frame = image::makeColorImage(size.width(), size.height(), 0xff000000);
    const double w = size.width(), h = size.height(), cx = w * centreX;
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        drawRoom(p, w, h);
        if (withPerson)
            drawPerson(p, w, h, cx);
    }
    if (silhouette) {
        *silhouette = image::makeMask(size.width(), size.height());
        if (withPerson) {
            QPainter p(silhouette);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(personShape(w, h, cx), QColor(0, 0, 0, 255));
        }
    }
    return frame;
}

double overlap(const QImage& mask, const QImage& silhouette) {
    double both = 0, either = 0;
    for (int y = 0; y < std::min(mask.height(), silhouette.height()); ++y) {
        const uchar* m = mask.constScanLine(y);
        const uchar* s = silhouette.constScanLine(y);
        for (int x = 0; x < std::min(mask.width(), silhouette.width()); ++x) {
            both += std::min(m[x], s[x]);
            either += std::max(m[x], s[x]);
        }
    }
    return either > 0 ? both / either : 1.0;
}

double coveredShare(const QImage& mask) {
    double covered = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            covered += m[x] >= 128;
    }
    return covered / (double(mask.width()) * mask.height());
}

}  // namespace vm::test
