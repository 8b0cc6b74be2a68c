#include "render/screen_pass.h"

#include <QPainterPath>

#include <cmath>
#include <cstring>

#include "image/blend.h"
#include "image/pixels.h"
#include "image/resample.h"

namespace vm {
namespace {

constexpr double kShown = 0.999;
constexpr double kHidden = 0.001;

QImage copyOf(const QImage& image, const image::ImageRecycler* canvases) {
    return canvases ? canvases->copyOf(image) : image.copy();
}

// A copy of `image` in a reused buffer whose pixels inside `skip` are left as they are, for
// a caller that overwrites them all anyway. Rows are copied in bands over the pool: one
// thread alone does not reach the memory's bandwidth.
QImage copyAround(const QImage& image, const QRect& skip, const image::ImageRecycler& canvases,
                  image::ThreadPool& pool) {
    QImage copy = canvases.colorImage(image.width(), image.height());
    if (copy.isNull())
        return copy;
    const QRect inner = skip.intersected(image.rect());
    const size_t width = static_cast<size_t>(image.width()) * 4;
    uchar* const bits = copy.bits();  // detached once, before the threads write
    const qsizetype stride = copy.bytesPerLine();
    pool.parallelFor(image.height(), 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* from = image.constScanLine(y);
            uchar* to = bits + y * stride;
            if (inner.isEmpty() || y < inner.top() || y > inner.bottom()) {
                std::memcpy(to, from, width);
                continue;
            }
            const size_t left = static_cast<size_t>(inner.left()) * 4;
            const size_t right = static_cast<size_t>(inner.right() + 1) * 4;
            std::memcpy(to, from, left);
            std::memcpy(to + right, from + right, width - right);
        }
    });
    return copy;
}

QImage withShadow(const QImage& background, const QImage& shadow, image::ThreadPool& pool,
                  const image::ImageRecycler* canvases) {
    QImage out = copyOf(background, canvases);
    if (!shadow.isNull())
        image::fillWithMask(out, QPoint(0, 0), shadow, qRgba(0, 0, 0, 255), 1.0f, pool);
    return out;
}

}  // namespace

void ScreenPass::drawContent(QImage& target, const image::SourcePixels& frame, const Viewport& view,
                             const QImage& mask, const Overlay& overlay) const {
    const ZoomPlacement placement = zoomPlacement(geometry, view);
    const CanvasRect from = placement.from.scaledAbout(sourceScale, 0, 0);
    // The recording is the lower srcW × srcH part of the frame: rows count from its bottom.
    image::resampleInto(target, placement.to.inImage(geometry.canvasH), frame,
                        from.inImage(frame.height()), &mask, pool);
    if (!overlay && layers.chrome.isNull())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath block;
    block.addRoundedRect(geometry.block.inImage(geometry.canvasH), geometry.cornerRadius,
                         geometry.cornerRadius);
    painter.setClipPath(block);
    if (overlay)
        overlay(painter);
    if (!layers.chrome.isNull())
        painter.drawImage(layers.chromeAt, layers.chrome);
}

QRect ScreenPass::covered(const image::SourcePixels& frame, const Viewport& view) const {
    const ZoomPlacement placement = zoomPlacement(geometry, view);
    const QRectF to = placement.to.inImage(geometry.canvasH);
    if (frame.isNull() || to.isEmpty() || placement.from.width <= 0 || placement.from.height <= 0)
        return {};
    const QRect whole(
        QPoint(static_cast<int>(std::ceil(to.left())), static_cast<int>(std::ceil(to.top()))),
        QPoint(static_cast<int>(std::floor(to.right())) - 1,
               static_cast<int>(std::floor(to.bottom())) - 1));
    return whole.intersected(layers.maskFull);
}

QImage ScreenPass::draw(const image::SourcePixels& frame, const Viewport& view, double s,
                        const QImage* animated, const Overlay& overlay) const {
    if (s > kShown) {
        QImage out;
        if (animated)
            out = withShadow(*animated, layers.shadow, pool, canvases);
        else if (canvases)
            out = copyAround(layers.backgroundWithShadow, covered(frame, view), *canvases, pool);
        else
            out = layers.backgroundWithShadow.copy();
        drawContent(out, frame, view, layers.mask, overlay);
        return out;
    }
    QImage out = copyOf(animated ? *animated : layers.backgroundPlain, canvases);
    if (s <= kHidden)
        return out;
    // Scaling by k about the block's centre, in image coordinates.
    const double k = 1 - 0.06 * (1 - s);
    const QPointF centre = geometry.block.inImage(geometry.canvasH).center();
    QTransform shrink;
    shrink.translate(centre.x(), centre.y());
    shrink.scale(k, k);
    shrink.translate(-centre.x(), -centre.y());
    if (!layers.shadow.isNull()) {
        QImage shadow = image::makeMask(geometry.canvasW, geometry.canvasH);
        {
            QPainter painter(&shadow);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(shrink);
            painter.drawImage(0, 0, layers.shadow);
        }
        image::fillWithMask(out, QPoint(0, 0), shadow, qRgba(0, 0, 0, 255), float(s), pool);
    }
    QImage content = image::makeColorImage(geometry.canvasW, geometry.canvasH);
    drawContent(content, frame, view, layers.mask, overlay);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(shrink);
    painter.setOpacity(s);
    painter.drawImage(0, 0, content);
    return out;
}

}  // namespace vm
