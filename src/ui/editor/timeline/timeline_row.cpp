#include "ui/editor/timeline/timeline_row.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/editor/timeline/timeline_bar.h"

namespace vm {

TimelineRow::TimelineRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TimelineRow::sizeHint() const {
    return {400, height()};
}

QSize TimelineRow::minimumSizeHint() const {
    return {60, height()};
}

bool TimelineRow::setClipsAndLength(const std::vector<KeptRange>& clips, double sourceDuration) {
    if (clips == clips_ && sourceDuration == sourceDuration_)
        return false;
    clips_ = clips;
    sourceDuration_ = sourceDuration;
    mapping_ = {ClipMap(clips_, sourceDuration), std::max(sourceDuration, 0.1)};
    return true;
}

bool TimelineRow::setMapping(const TimelineMapping& mapping) {
    if (mapping.map.ranges() == mapping_.map.ranges() &&
        mapping.sourceDuration == mapping_.sourceDuration)
        return false;
    mapping_ = mapping;
    return true;
}

std::vector<TimelineBlock> TimelineRow::blocks() const {
    return TimelineLayout::blocks(clips_, mapping_.map.outputDuration(), width());
}

double TimelineRow::drawDuration() const {
    double d = mapping_.map.outputDuration();
    return std::isnan(d) ? 0.1 : std::max(d, 0.1);
}

double TimelineRow::timeAt(double x) const {
    double d = drawDuration();
    return std::min(d, std::max(x / std::max(width(), 1) * d, 0.0));
}

double TimelineRow::xAt(double time) const {
    double d = drawDuration();
    double t = std::isnan(time) ? 0 : std::clamp(time, 0.0, d);
    return t / d * width();
}

double TimelineRow::playheadLeft() const {
    return xAt(currentTime_) - kTimelinePlayheadWidth / 2;
}

void TimelineRow::paintPlayhead(QPainter& painter, double height) const {
    paintTimelinePlayhead(painter, playheadLeft(), height);
}

void TimelineRow::setCurrentTime(double time) {
    if (time == currentTime_)
        return;
    const double from = currentTime_;
    currentTime_ = time;
    update(playheadDamage(from, time));
}

QRect TimelineRow::playheadDamage(double fromTime, double toTime) const {
    auto strip = [&](double t) {
        return QRect(static_cast<int>(std::floor(xAt(t) - kTimelinePlayheadWidth / 2)) - 3, 0,
                     static_cast<int>(kTimelinePlayheadWidth) + 7, height());
    };
    return strip(fromTime) | strip(toTime);
}

bool TimelineRow::fillMenuAt(QMenu& menu, QPointF pos) const {
    if (!menuFor_)
        return false;
    std::optional<Uuid> item = itemAt(pos);
    if (!item)
        return false;
    menuFor_(menu, *item);
    return true;
}

void TimelineRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !takesInput())
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    pointerPressed(event->position());
}

void TimelineRow::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ && takesInput())
        pointerMoved(event->position());
}

void TimelineRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (takesInput())
        pointerReleased(event->position());
}

void TimelineRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!takesInput())
        return;
    QMenu menu(this);
    if (fillMenuAt(menu, event->pos()) && !menu.isEmpty())
        menu.exec(event->globalPos());
}

}  // namespace vm
