#include "render/pointer_overlay.h"

#include <QImageReader>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "render/pointer_effects.h"

namespace vm {
namespace {

// Our arrow, in points from its image's top-left corner: a classic left-leaning arrow with a
// one-point dark outline; its tip (the hot spot) at (1, 1).
constexpr double kArrowWidthPoints = 14;
constexpr double kArrowHeightPoints = 22;
const QPointF kArrowOutline[] = {{1, 1},       {1, 17.5},   {5, 13.8},   {7.8, 20.3},
                                 {10.2, 19.3}, {7.5, 12.9}, {12.6, 12.9}};

template <class Event>
std::vector<Event> sortedByTime(const std::vector<Event>& events) {
    std::vector<Event> sorted = events;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Event& a, const Event& b) { return a.t < b.t; });
    return sorted;
}

// The clicks in time order, each time and place once: a log may repeat a click any number
// of times, and every copy would be drawn on every frame of its ripple.
std::vector<ClickEvent> distinctClicks(std::vector<ClickEvent> clicks) {
    auto key = [](const ClickEvent& c) { return std::tie(c.t, c.x, c.y); };
    std::sort(clicks.begin(), clicks.end(),
              [&](const ClickEvent& a, const ClickEvent& b) { return key(a) < key(b); });
    clicks.erase(std::unique(clicks.begin(), clicks.end()), clicks.end());
    return clicks;
}

CursorImage loadShape(const std::filesystem::path& file, const CursorShape& shape, double scale,
                      double size) {
    QImageReader reader(QString::fromStdString(file.string()));
    const QImage bitmap = reader.read();
    if (bitmap.isNull())
        return {};
    const double f = bitmap.height() > 0 ? shape.ptH * scale * size / bitmap.height() : 1;
    const double perPoint = shape.ptW > 0 ? bitmap.width() / shape.ptW : 1;
    const int w = std::max(1, int(std::lround(bitmap.width() * f)));
    const int h = std::max(1, int(std::lround(bitmap.height() * f)));
    return {bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            QPointF(shape.hotX * perPoint * f, shape.hotY * perPoint * f)};
}

QRadialGradient ring(QPointF centre, double radius, double solidFraction, QColor color,
                     double opacity) {
    QRadialGradient gradient(centre, radius);
    QColor solid = color, clear = color;
    solid.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    clear.setAlphaF(0);
    gradient.setColorAt(0, solid);
    gradient.setColorAt(solidFraction, solid);
    gradient.setColorAt(1, clear);
    return gradient;
}

}  // namespace

CursorImage PointerOverlay::arrow(double pixelsPerPoint) {
    const int w = std::max(1, int(std::ceil(kArrowWidthPoints * pixelsPerPoint)));
    const int h = std::max(1, int(std::ceil(kArrowHeightPoints * pixelsPerPoint)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(std::begin(kArrowOutline), std::end(kArrowOutline))));
    path.closeSubpath();
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    painter.end();
    return {image, QPointF(1, 1) * pixelsPerPoint};
}

PointerOverlay::PointerOverlay(const EventsFile& events, const PointerLook& look,
                               const CanvasGeometry& geometry,
                               const std::optional<std::filesystem::path>& folder)
    : look_(look), geometry_(geometry) {
    const std::vector<MouseSample> samples = sortedByTime(events.samples);
    smoothedSamples_ =
        smoothSamples<MouseSample>(samples, events.meta.duration, look.cursorSmoothing);
    sortedClicks_ = distinctClicks(events.clicks);
    if (look.hideCursor)
        return;
    cursorImage_ = arrow(events.meta.scale * look.cursorSize);
    if (!events.cursorShapes || !folder)
        return;
    for (const CursorShape& shape : *events.cursorShapes)
        cursorShapes_.push_back(
            loadShape(*folder / shape.file, shape, events.meta.scale, look.cursorSize));
    if (events.cursorTrack)
        cursorTrack_ = sortedByTime(*events.cursorTrack);
}

std::optional<PointerPosition> PointerOverlay::cursorPosition(double t) const {
    return pointerPosition<MouseSample>(smoothedSamples_, t);
}

std::span<const ClickEvent> PointerOverlay::recentClicks(double t, double window) const {
    const std::span<const ClickEvent> recent = recentEvents<ClickEvent>(sortedClicks_, t, window);
    return recent.last(std::min(recent.size(), kMostRipples));
}

const CursorImage& PointerOverlay::activeCursor(double t) const {
    if (cursorShapes_.empty() || cursorTrack_.empty())
        return cursorImage_;
    const CursorSample& entry = cursorTrack_[lastAtOrBefore<CursorSample>(cursorTrack_, t)];
    if (entry.shape < 0 || entry.shape >= std::int64_t(cursorShapes_.size()))
        return cursorImage_;
    return cursorShapes_[size_t(entry.shape)];
}

QPointF PointerOverlay::onCanvasImage(double x, double y, const Viewport& view) const {
    const CanvasPoint p = toCanvas(geometry_, view, x, y);
    return {p.x, geometry_.canvasH - p.y};
}

double PointerOverlay::newestClickAge(double t) const {
    const auto clicks = recentClicks(t, kPulseWindow);
    return clicks.empty() ? -1 : t - clicks.back().t;
}

void PointerOverlay::draw(QPainter& painter, double t, const Viewport& view) const {
    const auto position = cursorPosition(t);
    const QRectF canvas(0, 0, geometry_.canvasW, geometry_.canvasH);
    painter.save();
    painter.setPen(Qt::NoPen);
    if (look_.cursorSpotlight && look_.spotlightDim > 0.01 && position) {
        const Spotlight spot =
            spotlightFor(geometry_.canvasW, geometry_.canvasH, look_.spotlightDim);
        QRadialGradient gradient(onCanvasImage(position->x, position->y, view), spot.outer);
        gradient.setColorAt(spot.inner / spot.outer, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, float(spot.opacity)));
        painter.fillRect(canvas, gradient);
    }
    if (look_.clickRipples) {
        for (const ClickEvent& click : recentClicks(t, kRippleWindow)) {
            const Ripple ripple = clickRipple(t - click.t, geometry_.uiScale);
            const QPointF centre = onCanvasImage(click.x, click.y, view);
            painter.setBrush(ring(centre, ripple.radius, 0.55, Qt::white, ripple.opacity));
            painter.drawEllipse(centre, ripple.radius, ripple.radius);
        }
    }
    const double age = newestClickAge(t);
    const double pulse = clickPulse(age >= 0 ? std::optional(age) : std::nullopt);
    if (look_.cursorHalo && position) {
        const Halo halo = cursorHalo(pulse, geometry_.uiScale);
        const QPointF centre = onCanvasImage(position->x, position->y, view);
        painter.setBrush(ring(
            centre, halo.radius, 0.72,
            QColor::fromRgbF(float(halo.red), float(halo.green), float(halo.blue)), halo.opacity));
        painter.drawEllipse(centre, halo.radius, halo.radius);
    }
    if (!look_.hideCursor && position) {
        const CursorImage& cursor = activeCursor(t);
        if (cursor.image.width() > 0) {
            const double k = view.z * geometry_.fit * cursorPulseScale(pulse);
            const QPointF tip = onCanvasImage(position->x, position->y, view);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRectF(tip.x() - cursor.hotspot.x() * k, tip.y() - cursor.hotspot.y() * k,
                       cursor.image.width() * k, cursor.image.height() * k),
                cursor.image);
        }
    }
    painter.restore();
}

}  // namespace vm
