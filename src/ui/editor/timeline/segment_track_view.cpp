#include "ui/editor/timeline/segment_track_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kCorner = 8;
constexpr double kLabelLeft = 8;
constexpr double kHandleWidth = 5;
constexpr double kHandleMargin = 3;
constexpr double kTextFromLane = 20;

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

SegmentTrackView::SegmentTrackView(SegmentTrackParams params, Look look, QWidget* parent)
    : QWidget(parent), gesture_(params), look_(std::move(look)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    laneTimer_.setInterval(16);
    connect(&laneTimer_, &QTimer::timeout, this, [this] {
        if (laneProgress() >= 1)
            laneTimer_.stop();
        updateHeight();
        update();
    });
    updateHeight();
}

QSize SegmentTrackView::sizeHint() const {
    return {400, height()};
}

QSize SegmentTrackView::minimumSizeHint() const {
    return {60, height()};
}

SegmentTrackGeometry SegmentTrackView::geometry() const {
    return SegmentTrackGeometry(segments_, mapping_, width(), gesture_.params());
}

void SegmentTrackView::setSegments(std::vector<SegmentSpan> segments,
                                   const TimelineMapping& mapping) {
    const SegmentTrackGeometry before = geometry();
    std::map<Uuid, QRectF> from = shownPills(before);
    const double fromHeight = shownHeight(before);
    segments_ = std::move(segments);
    mapping_ = mapping;
    if (isVisible() && geometry().laneCount() != before.laneCount()) {
        fromPills_ = std::move(from);
        fromHeight_ = fromHeight;
        laneClock_.start();
        laneTimer_.start();
    }
    updateHeight();
    update();
}

double SegmentTrackView::laneProgress() const {
    return laneTimer_.isActive() ? laneSpringProgress(laneClock_.elapsed() / 1000.0) : 1;
}

std::map<Uuid, QRectF> SegmentTrackView::shownPills(const SegmentTrackGeometry& g) const {
    const double k = laneProgress();
    std::map<Uuid, QRectF> shown;
    for (const SegmentTrackGeometry::Pill& pill : g.pills()) {
        const Uuid& id = segments_[pill.index].id;
        QRectF rect(pill.x, pill.y, pill.width, pill.height);
        auto from = fromPills_.find(id);
        if (k < 1 && from != fromPills_.end()) {
            rect.setTop(from->second.top() + (pill.y - from->second.top()) * k);
            rect.setHeight(from->second.height() + (pill.height - from->second.height()) * k);
        }
        shown.emplace(id, rect);
    }
    return shown;
}

double SegmentTrackView::shownHeight(const SegmentTrackGeometry& g) const {
    const double k = laneProgress();
    return k < 1 ? fromHeight_ + (g.trackHeight() - fromHeight_) * k : g.trackHeight();
}

void SegmentTrackView::setSelectedID(const std::optional<Uuid>& id) {
    if (id == selectedID_)
        return;
    selectedID_ = id;
    update();
}

void SegmentTrackView::setCurrentTime(double time) {
    if (time == currentTime_)
        return;
    // Only the strips the playhead leaves and enters are painted again.
    const SegmentTrackGeometry g = geometry();
    auto strip = [&](double t) {
        return QRect(static_cast<int>(std::floor(g.playheadX(t))) - 3, 0, 10, height());
    };
    update(strip(currentTime_));
    currentTime_ = time;
    update(strip(currentTime_));
}

void SegmentTrackView::updateHeight() {
    // The lanes depend on the segments and the output length only, not on the width.
    int h = static_cast<int>(std::ceil(shownHeight(geometry())));
    if (h != height())
        setFixedHeight(h);
}

SegmentTrackGesture::State SegmentTrackView::state() const {
    return {segments_, selectedID_, mapping_, currentTime_, static_cast<double>(width())};
}

void SegmentTrackView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SegmentTrackGeometry g = geometry();
    const double trackHeight = shownHeight(g);
    const QRectF track(0, 0, width(), trackHeight);
    // Pills on their way to new lanes; none while the lanes stand still.
    const std::map<Uuid, QRectF> shown = isMovingLanes() ? shownPills(g) : std::map<Uuid, QRectF>{};

    QPainterPath background;
    background.addRoundedRect(track, kCorner, kCorner);
    p.fillPath(background, withOpacity(palette().color(QPalette::WindowText), 0.06));

    if (segments_.empty() && !look_.emptyText.isEmpty()) {
        QFont caption = font();
        caption.setPointSizeF(font().pointSizeF() * 0.85);
        p.setFont(caption);
        p.setPen(secondaryLabel(palette()));
        p.drawText(track, Qt::AlignCenter, look_.emptyText);
    }

    QFont label = font();
    label.setPointSizeF(font().pointSizeF() * 0.78);
    label.setWeight(QFont::DemiBold);
    const QRectF dirty = QRectF(event->rect()).adjusted(-4, -4, 4, 4);
    for (const SegmentTrackGeometry::Pill& pill : g.pills()) {
        if (pill.x > dirty.right() || pill.x + pill.width < dirty.left())
            continue;
        const Uuid& id = segments_[pill.index].id;
        auto moving = shown.find(id);
        const QRectF rect = moving != shown.end() ? moving->second
                                                  : QRectF(pill.x, pill.y, pill.width, pill.height);
        paintPill(p, pill, rect, id == selectedID_, g.laneHeight(), label);
    }

    paintTimelinePlayhead(p, g.playheadX(currentTime_), trackHeight);
}

void SegmentTrackView::paintPill(QPainter& p, const SegmentTrackGeometry::Pill& pill,
                                 const QRectF& rect, bool selected, double laneHeight,
                                 const QFont& labelFont) {
    const SegmentPillFace face = look_.face(pill.index, selected);

    // A soft shadow one point down: the body's shape grown by steps of fading black.
    p.setPen(Qt::NoPen);
    int steps = std::max(1, static_cast<int>(std::round(face.shadowRadius)));
    for (int i = steps; i >= 1; --i) {
        double grow = i * 0.7;
        p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(face.shadowOpacity / (steps + 1))));
        p.drawRoundedRect(rect.translated(0, 1).adjusted(-grow, -grow, grow, grow), kCorner + grow,
                          kCorner + grow);
    }

    // The body and its white outline, drawn inside the pill's edge.
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, face.top);
    fill.setColorAt(1, face.bottom);
    p.setBrush(fill);
    p.setPen(
        QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(face.strokeOpacity)), face.strokeWidth));
    double inset = face.strokeWidth / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kCorner - inset,
                      kCorner - inset);

    double left = rect.left() + kLabelLeft;
    const double right = rect.right() - face.rightPadding;
    if (!face.symbol.empty() && left + face.symbolSize <= rect.right()) {
        QRectF box(left, rect.center().y() - face.symbolSize / 2, face.symbolSize, face.symbolSize);
        drawSymbol(p, face.symbol, box, Qt::white);
        left += face.symbolSize + face.spacing;
    }
    if (!face.text.isEmpty() && pill.width > face.textFromWidth && laneHeight >= kTextFromLane &&
        left < right) {
        p.setFont(labelFont);
        p.setPen(Qt::white);
        QRectF textBox(left, rect.top(), right - left, rect.height());
        QFontMetricsF metrics(labelFont);
        QString text = metrics.horizontalAdvance(face.text) <= textBox.width()
                           ? face.text
                           : metrics.elidedText(face.text, Qt::ElideRight, textBox.width());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }

    if (selected) {
        double h = std::max(laneHeight - look_.handleInset, 8.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        double top = rect.center().y() - h / 2;
        p.drawRoundedRect(QRectF(rect.left() + kHandleMargin, top, kHandleWidth, h), 2, 2);
        p.drawRoundedRect(QRectF(rect.right() - kHandleMargin - kHandleWidth, top, kHandleWidth, h),
                          2, 2);
    }
}

void SegmentTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    gesture_.press(event->position().x(), event->position().y(), state());
}

void SegmentTrackView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return;
    gesture_.move(event->position().x(), state(), actions_);
}

void SegmentTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    gesture_.release(event->position().x(), event->position().y(), state(), actions_);
}

bool SegmentTrackView::fillMenuAt(QMenu& menu, QPointF pos) const {
    if (!menuFor_)
        return false;
    std::optional<std::size_t> hit = geometry().hit(pos.x(), pos.y());
    if (!hit)
        return false;
    menuFor_(menu, segments_[*hit].id);
    return true;
}

void SegmentTrackView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (fillMenuAt(menu, event->pos()))
        menu.exec(event->globalPos());
}

}  // namespace vm
