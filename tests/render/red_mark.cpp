#include "red_mark.h"

#include <QPainter>

#include "image/pixels.h"

namespace vm::testing {

QImage pictureWithRedMark(int width, int height, double px, double py, double side) {
    QImage picture = image::makeColorImage(width, height, qRgba(0, 0, 255, 255));
    QPainter painter(&picture);
    painter.fillRect(QRectF(px - side / 2, py - side / 2, side, side), Qt::red);
    return picture;
}

QPointF redCentre(const QImage& image) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 128 && qBlue(p) < 128 && qGreen(p) < 128) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

}  // namespace vm::testing
