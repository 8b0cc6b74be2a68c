#include "ui/editor/timeline/pill_track_row.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "models/voiceover_segment.h"
#include "ui/editor/timeline/timeline_bar.h"
#include "ui/kit/editor_colors.h"

namespace vm {

void paintPillTrackBackground(QPainter& p, const QRectF& track, const QColor& label) {
    QPainterPath background;
    background.addRoundedRect(track, kPillCorner, kPillCorner);
    p.fillPath(background, withAlpha(label, 0.06));
}

void paintPillShadow(QPainter& p, const QRectF& rect, const QColor& color, double radius,
                     double offsetY) {
    p.setPen(Qt::NoPen);
    const int steps = std::max(1, static_cast<int>(std::round(radius)));
    p.setBrush(withAlpha(color, color.alphaF() / (steps + 1)));
    for (int i = steps; i >= 1; --i) {
        const double grow = i * 0.7;
        p.drawRoundedRect(rect.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                          kPillCorner + grow, kPillCorner + grow);
    }
}

void paintTrimHandles(QPainter& p, const QRectF& rect, double height) {
    constexpr double kWidth = 5;
    constexpr double kMargin = 3;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double top = rect.center().y() - height / 2;
    p.drawRoundedRect(QRectF(rect.left() + kMargin, top, kWidth, height), 2, 2);
    p.drawRoundedRect(QRectF(rect.right() - kMargin - kWidth, top, kWidth, height), 2, 2);
}

template <class Item>
PillTrackRow<Item>::PillTrackRow(std::unique_ptr<Gesture> gesture, QWidget* parent)
    : TimelineRow(parent), gesture_(std::move(gesture)) {}

template <class Item>
void PillTrackRow<Item>::setSelectedID(const std::optional<Uuid>& id) {
    if (changeTo(selectedID_, id))
        update();
}

template <class Item>
void PillTrackRow<Item>::setItems(std::vector<Item> items, const TimelineMapping& mapping) {
    items_ = std::move(items);
    setMapping(mapping);
}

template <class Item>
PillTrackGeometry<Item> PillTrackRow<Item>::geometry() const {
    return PillTrackGeometry<Item>(items_, mapping(), width(), gesture_->params());
}

template <class Item>
typename PillTrackRow<Item>::Gesture::State PillTrackRow<Item>::state() const {
    return {items_, selectedID_, mapping(), currentTime(), static_cast<double>(width())};
}

template <class Item>
void PillTrackRow<Item>::pointerPressed(QPointF pos) {
    gesture_->press(pos.x(), pos.y(), state());
}

template <class Item>
void PillTrackRow<Item>::pointerMoved(QPointF pos) {
    gesture_->move(pos.x(), state(), actions_);
}

template <class Item>
void PillTrackRow<Item>::pointerReleased(QPointF pos) {
    gesture_->release(pos.x(), pos.y(), state(), actions_);
}

template <class Item>
std::optional<Uuid> PillTrackRow<Item>::itemAt(QPointF pos) const {
    std::optional<std::size_t> hit = geometry().hit(pos.x(), pos.y());
    if (!hit)
        return std::nullopt;
    return items_[*hit].id;
}

template class PillTrackRow<PillSpan>;
template class PillTrackRow<VoiceoverSegment>;

}  // namespace vm
