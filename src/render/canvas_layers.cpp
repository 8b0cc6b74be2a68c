#include "render/canvas_layers.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "image/blend.h"
#include "image/blur.h"
#include "image/color_matrix.h"
#include "image/pixels.h"
#include "render/background_image.h"
#include "render/color.h"

namespace vm {
namespace {

// A canvas-sized coverage mask of a rounded rectangle given in canvas coordinates, moved
// down by `drop` pixels.
QImage roundedCoverage(const CanvasGeometry& g, const CanvasRect& rect, double radius,
                       double drop) {
    QImage mask = image::makeMask(g.canvasW, g.canvasH);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    QRectF box = rect.inImage(g.canvasH);
    box.translate(0, drop);
    painter.drawRoundedRect(box, radius, radius);
    return mask;
}

// The block's rectangle less its corners' radius (and a pixel for the antialiased edge) on
// every side, where its coverage is full; checked against the mask itself.
QRect fullyCovered(const QImage& mask, const CanvasGeometry& g, double radius) {
    const QRectF box = g.block.inImage(g.canvasH);
    const int inset = static_cast<int>(std::ceil(radius)) + 1;
    const QRect inner = QRect(QPoint(static_cast<int>(std::ceil(box.left())) + inset,
                                     static_cast<int>(std::ceil(box.top())) + inset),
                              QPoint(static_cast<int>(std::floor(box.right())) - 1 - inset,
                                     static_cast<int>(std::floor(box.bottom())) - 1 - inset))
                            .intersected(mask.rect());
    if (inner.isEmpty())
        return {};
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (row[x] != 255)
                return {};
    }
    return inner;
}

}  // namespace

QImage makeChrome(WindowFrameStyle style, int width, int height) {
    if (width < 1 || height < 1 || style == WindowFrameStyle::none)
        return {};
    QImage bar = image::makeColorImage(width, height);
    const bool dark = style == WindowFrameStyle::dark;
    const double w = width, h = height;
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(bar.rect(),
                     dark ? Rgb{0.17, 0.17, 0.19}.toQColor() : Rgb{0.93, 0.93, 0.94}.toQColor());
    const double line = std::max(0.03 * h, 1.0);
    painter.fillRect(QRectF(0, h - line, w, line), QColor::fromRgbF(0, 0, 0, dark ? 0.5f : 0.12f));
    const double radius = 0.19 * h;
    const Rgb dots[] = {{0.99, 0.37, 0.34}, {0.99, 0.74, 0.18}, {0.16, 0.78, 0.25}};
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(dots[i].toQColor());
        painter.drawEllipse(QPointF(0.9 * h + 3.1 * radius * i, 0.5 * h), radius, radius);
    }
    if (style == WindowFrameStyle::browser) {
        const QRectF field((w - 0.5 * w) / 2, (h - 0.52 * h) / 2, 0.5 * w, 0.52 * h);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(field, field.height() / 2, field.height() / 2);
    }
    return bar;
}

QImage dropShadow(const QImage& coverage, double uiScale) {
    QImage shadow = image::makeMask(coverage.width(), coverage.height());
    if (shadow.isNull())
        return shadow;
    {
        QPainter painter(&shadow);
        painter.drawImage(QPointF(0, 6 * uiScale), coverage);
    }
    image::multiplyAlpha(shadow, 0.5f);
    image::gaussianBlur(shadow, 14 * uiScale);
    return shadow;
}

CanvasLayers CanvasLayers::make(const CanvasGeometry& g, const LayerInput& in) {
    CanvasLayers layers;
    const bool hasBackground = in.background.kind != BackgroundChoice::Kind::none;
    if (in.shadow && g.padding > 2) {
        layers.shadow = roundedCoverage(g, g.block, g.cornerRadius, 10 * g.uiScale);
        image::gaussianBlur(layers.shadow, 24 * g.uiScale);
        image::multiplyAlpha(layers.shadow, 0.55f);
    }
    layers.backgroundPlain = in.background.kind == BackgroundChoice::Kind::animated
                                 ? image::makeColorImage(g.canvasW, g.canvasH, 0xff000000)
                                 : makeBackgroundImage(in.background, g.canvasW, g.canvasH,
                                                       in.backgroundBlur * g.uiScale);
    layers.backgroundWithShadow = layers.backgroundPlain.copy();
    if (!layers.shadow.isNull())
        image::fillWithMask(layers.backgroundWithShadow, QPoint(0, 0), layers.shadow,
                            qRgba(0, 0, 0, 255));
    layers.mask = roundedCoverage(g, g.block, hasBackground ? g.cornerRadius : 0, 0);
    layers.maskFull = fullyCovered(layers.mask, g, hasBackground ? g.cornerRadius : 0);
    if (in.windowFrame != WindowFrameStyle::none && g.chromeHeight > 2) {
        layers.chrome = makeChrome(in.windowFrame, int(g.block.width), int(g.chromeHeight));
        layers.chromeAt =
            QPointF(g.block.x, g.canvasH - g.videoRect.maxY() - layers.chrome.height());
    }
    return layers;
}

}  // namespace vm
