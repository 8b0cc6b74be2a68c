#include "ui/editor/timeline/clips_timeline_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "timeline/timeline_layout.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/rounded_rect_fill.h"

namespace vm {

ClipsTimelineView::ClipsTimelineView(Params params, QWidget* parent)
    : TimelineRow(parent), params_(params), gesture_(params.gesture) {
    setFixedHeight(static_cast<int>(std::ceil(params.trackHeight)));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ClipsTimelineView::setClips(const std::vector<KeptRange>& clips, double sourceDuration) {
    if (setClipsAndLength(clips, sourceDuration))
        invalidate();
}

void ClipsTimelineView::setSelectedID(const std::optional<Uuid>& id) {
    if (changeTo(selectedID_, id))
        invalidate();
}

void ClipsTimelineView::setFilmstrip(const std::vector<QImage>& stills) {
    bool same =
        stills.size() == filmstrip_.size() &&
        std::equal(stills.begin(), stills.end(), filmstrip_.begin(),
                   [](const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); });
    if (same)
        return;
    filmstrip_ = stills;
    scaledStills_.clear();
    invalidate();
}

QString ClipsTimelineView::badgeText(const KeptRange& clip, double drawnWidth) {
    if (!clip.speed || *clip.speed == 1 || drawnWidth <= 34)
        return {};
    return speedLabel(clip.effectiveSpeed());
}

ClipRowGesture::State ClipsTimelineView::state() const {
    return {clips(), selectedID_, mapping(), currentTime(), static_cast<double>(width())};
}

void ClipsTimelineView::invalidate() {
    layer_ = QPixmap();
    update();
}

void ClipsTimelineView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        invalidate();
}

void ClipsTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layer_ = QPixmap();
}

void ClipsTimelineView::paintEvent(QPaintEvent* event) {
    if (layer_.isNull())
        paintLayer();
    QPainter p(this);
    QRect dirty = event->rect();
    double dpr = layer_.devicePixelRatio();
    p.drawPixmap(
        dirty, layer_,
        QRectF(dirty.x() * dpr, dirty.y() * dpr, dirty.width() * dpr, dirty.height() * dpr));
    paintPlayhead(p, height());
}

// Each block is drawn inside its rectangle; then one mask of every block's rounded shape
// cuts the corners off them all, their outlines go on, and the row's background goes under
// everything. The mask and the outlines come from the rounded-rectangle filler: a path
// fill or stroke per block makes a row of hundreds of clips cost milliseconds to remake.
void ClipsTimelineView::paintLayer() {
    const double dpr = devicePixelRatioF();
    const double h = params_.trackHeight;
    const QColor accent = palette().color(QPalette::Highlight);
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QImage mask = image.copy();
    std::vector<RoundedRect> shapes, outlines, selection;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const TimelineBlock& block : blocks()) {
            QRectF r = drawnBlockRect(block, h);
            bool selected = selectedID_ == block.id();
            p.setClipRect(r);
            paintBlock(p, block.clip, r, selected);
            shapes.push_back({r, 7});
            (selected ? selection : outlines).push_back({r, 7, selected ? 2.5 : 1});
        }
    }
    fillRoundedRects(mask, shapes, Qt::black);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    fillRoundedRects(image, outlines, QColor(255, 255, 255, 64));
    fillRoundedRects(image, selection, accent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(palette().color(QPalette::WindowText), 0.06));
    p.drawRoundedRect(QRectF(0, 0, width(), h), 8, 8);
    p.end();
    layer_ = QPixmap::fromImage(std::move(image));
}

void ClipsTimelineView::paintBlock(QPainter& p, const KeptRange& clip, const QRectF& r,
                                   bool selected) {
    const double h = params_.trackHeight;
    paintFilmstrip(p, clip, r);
    p.setPen(Qt::NoPen);
    if (selected)
        p.fillRect(r, withAlpha(palette().color(QPalette::Highlight), 0.16));
    QString badge = badgeText(clip, r.width());
    if (!badge.isEmpty()) {
        QFont font = this->font();
        font.setPointSizeF(font.pointSizeF() * 0.78);
        font.setBold(true);
        p.setFont(font);
        QFontMetricsF metrics(font);
        QSizeF size(metrics.horizontalAdvance(badge) + 10, metrics.height() + 4);
        QRectF capsule(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                       size.width(), size.height());
        p.setBrush(QColor(0, 0, 0, 166));
        p.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        p.setPen(Qt::white);
        p.drawText(capsule, Qt::AlignCenter, badge);
        p.setPen(Qt::NoPen);
    }
    if (selected && r.width() > 30) {
        double gripH = h - 16;
        for (double x : {r.left() + 2, r.right() - 7}) {
            QRectF grip(x, (h - gripH) / 2, 5, gripH);
            p.setBrush(QColor(0, 0, 0, 102));
            p.drawRoundedRect(grip.adjusted(-0.5, -0.5, 0.5, 0.5), 3, 3);
            p.setBrush(Qt::white);
            p.drawRoundedRect(grip, 2.5, 2.5);
        }
    }
}

// The whole recording's strip laid out at this block's scale (w / L points per source
// second) and shifted so the clip's start meets the block's left edge; only the cells that
// fall inside the block are drawn, each still scaled to cover its cell.
void ClipsTimelineView::paintFilmstrip(QPainter& p, const KeptRange& clip, const QRectF& r) {
    const double h = params_.trackHeight;
    if (filmstrip_.empty()) {
        p.fillRect(r, withAlpha(palette().color(QPalette::WindowText), 0.08));
        return;
    }
    const double dpr = devicePixelRatioF();
    const double s = mapping().sourceDuration;
    const double length = std::max(clip.end - clip.start, 0.05);
    const double n = static_cast<double>(filmstrip_.size());
    const double fullW = s / length * r.width();
    const double origin = r.left() - fullW * clip.start / s;
    const double cellW = fullW / n;
    if (!(cellW > 0) || !std::isfinite(origin))
        return;
    auto first =
        static_cast<std::ptrdiff_t>(std::max(0.0, std::floor((r.left() - origin) / cellW)));
    auto last =
        static_cast<std::ptrdiff_t>(std::min(n - 1, std::floor((r.right() - origin) / cellW)));
    for (std::ptrdiff_t i = first; i <= last; ++i) {
        const QImage& still = filmstrip_[static_cast<std::size_t>(i)];
        if (still.isNull())
            continue;
        QRectF cell(origin + static_cast<double>(i) * cellW, 0, cellW, h);
        QRectF visible = cell.intersected(r);
        if (visible.isEmpty())
            continue;
        double scale = std::max(cellW / still.width(), h / still.height());
        QSizeF drawn(still.width() * scale, still.height() * scale);
        QPointF topLeft(cell.center().x() - drawn.width() / 2,
                        cell.center().y() - drawn.height() / 2);
        const QImage& scaled = scaledStill(static_cast<std::size_t>(i),
                                           (drawn * dpr).toSize().expandedTo(QSize(1, 1)));
        QRectF source((visible.left() - topLeft.x()) * dpr, (visible.top() - topLeft.y()) * dpr,
                      visible.width() * dpr, visible.height() * dpr);
        p.drawImage(visible, scaled, source);
    }
}

const QImage& ClipsTimelineView::scaledStill(std::size_t index, QSize pixels) {
    auto key = std::tuple(index, pixels.width(), pixels.height());
    if (auto found = scaledStills_.find(key); found != scaledStills_.end())
        return found->second;
    // A recording zoomed through many scales would otherwise keep every one.
    if (scaledStills_.size() >= 256)
        scaledStills_.clear();
    return scaledStills_[key] =
               filmstrip_[index].scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ClipsTimelineView::pointerPressed(QPointF pos) {
    gesture_.press(pos.x(), state());
}

void ClipsTimelineView::pointerMoved(QPointF pos) {
    gesture_.move(pos.x(), state(), actions_);
}

void ClipsTimelineView::pointerReleased(QPointF pos) {
    gesture_.release(pos.x(), state(), actions_);
}

std::optional<Uuid> ClipsTimelineView::itemAt(QPointF pos) const {
    for (const TimelineBlock& block : blocks()) {
        if (drawnBlockRect(block, params_.trackHeight).contains(pos))
            return block.id();
    }
    return std::nullopt;
}

}  // namespace vm
