#include "ui/kit/brand_mark.h"

#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <cmath>

namespace vm::BrandMark {

namespace {

// The arrow in its own design space of 100 × 100 (tip at the origin).
const QPointF kArrow[] = {{0, 0}, {0, 74}, {18, 58}, {31, 86}, {44, 80}, {31, 53}, {54, 53}};
const QPointF kDotCentre{79, 80};
constexpr double kDotRadius = 16;

const QColor kRecordRed = QColor::fromRgbF(0.93f, 0.16f, 0.16f);
const QColor kIndigoTop(0x4B, 0x3F, 0xD8);
const QColor kIndigoBottom(0x23, 0x1D, 0x6E);

constexpr double kIconCorner = 0.225;  // corner radius as a share of the icon's side
constexpr double kIconInset = 0.2;     // the mark's margin as a share of the icon's side

QRectF designBounds() {
    QPolygonF arrow;
    for (const QPointF& point : kArrow)
        arrow << point;
    return arrow.boundingRect().united(QRectF(
        kDotCentre.x() - kDotRadius, kDotCentre.y() - kDotRadius, 2 * kDotRadius, 2 * kDotRadius));
}

void paintIcon(QPainter& painter, double side) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, side);
    fill.setColorAt(0, kIndigoTop);
    fill.setColorAt(1, kIndigoBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * kIconCorner, side * kIconCorner);
    const double inset = side * kIconInset;
    const Shape mark = shape(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    painter.setBrush(Qt::white);
    painter.drawPath(mark.arrow);
    painter.setBrush(kRecordRed);
    painter.drawPath(mark.dot);
}

QString svgPath(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString point = QString("%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                d += (d.isEmpty() ? "M" : "Z M") + point;
                break;
            case QPainterPath::LineToElement:
                d += " L" + point;
                break;
            case QPainterPath::CurveToElement:
                d += " C" + point;
                break;
            case QPainterPath::CurveToDataElement:
                d += " " + point;
                break;
        }
    }
    return d + " Z";
}

}  // namespace

Shape shape(const QRectF& box) {
    const QRectF bounds = designBounds();
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    const QPointF origin(box.center().x() - bounds.center().x() * scale,
                         box.center().y() - bounds.center().y() * scale);
    auto place = [&](QPointF p) { return origin + p * scale; };
    Shape result;
    result.arrow.moveTo(place(kArrow[0]));
    for (std::size_t i = 1; i < std::size(kArrow); ++i)
        result.arrow.lineTo(place(kArrow[i]));
    result.arrow.closeSubpath();
    result.dot.addEllipse(place(kDotCentre), kDotRadius * scale, kDotRadius * scale);
    return result;
}

QImage menuBar(qreal devicePixelRatio) {
    static QMap<qreal, QImage> made;
    if (const auto it = made.constFind(devicePixelRatio); it != made.cend())
        return *it;
    const int pixels = static_cast<int>(std::ceil(18 * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const Shape mark = shape(QRectF(1.4, 1.4, 18 - 2.8, 18 - 2.8));
    painter.setPen(QPen(QColor(0, 0, 0, 150), 1.0));
    painter.setBrush(Qt::white);
    painter.drawPath(mark.arrow);
    painter.drawPath(mark.dot);
    painter.end();
    made.insert(devicePixelRatio, image);
    return image;
}

QIcon menuBarIcon() {
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(menuBar(ratio)));
    return icon;
}

QIcon recordingIcon() {
    QIcon icon;
    for (int pixels : {18, 36}) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double unit = pixels / 18.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRecordRed);
        painter.drawEllipse(QPointF(9, 9) * unit, 8 * unit, 8 * unit);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.4 * unit));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(9, 9) * unit, 4.6 * unit, 4.6 * unit);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QImage appIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIcon(painter, size);
    return image;
}

QIcon appWindowIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(appIcon(size)));
    return icon;
}

QByteArray appIconSvg() {
    constexpr double side = 256;
    const double inset = side * kIconInset;
    const Shape mark = shape(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    const double corner = side * kIconCorner;
    const QString svg =
        QString(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
            "viewBox=\"0 0 256 256\">\n"
            "  <defs>\n"
            "    <linearGradient id=\"fill\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
            "      <stop offset=\"0\" stop-color=\"%1\"/>\n"
            "      <stop offset=\"1\" stop-color=\"%2\"/>\n"
            "    </linearGradient>\n"
            "  </defs>\n"
            "  <rect width=\"256\" height=\"256\" rx=\"%3\" fill=\"url(#fill)\"/>\n"
            "  <path fill=\"#ffffff\" d=\"%4\"/>\n"
            "  <path fill=\"%5\" d=\"%6\"/>\n"
            "</svg>\n")
            .arg(kIndigoTop.name(), kIndigoBottom.name(), QString::number(corner, 'f', 2),
                 svgPath(mark.arrow), kRecordRed.name(), svgPath(mark.dot));
    return svg.toUtf8();
}

}  // namespace vm::BrandMark
