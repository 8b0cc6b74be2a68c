#include "ui/editor/timeline/segment_track_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kLabelLeft = 8;

}  // namespace

SegmentTrackView::SegmentTrackView(SegmentTrackParams params, Look look, QWidget* parent)
    : PillTrackRow(std::make_unique<SegmentTrackGesture>(params), parent), look_(std::move(look)) {
    laneTimer_.setInterval(16);
    connect(&laneTimer_, &QTimer::timeout, this, [this] {
        if (laneProgress() >= 1)
            laneTimer_.stop();
        updateHeight();
        update();
    });
    updateHeight();
}

void SegmentTrackView::setSegments(std::vector<SegmentSpan> segments,
                                   const TimelineMapping& mapping) {
    const SegmentTrackGeometry before = geometry();
    std::map<Uuid, QRectF> from = shownPills(before);
    const double fromHeight = shownHeight(before);
    setItems(std::move(segments), mapping);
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
        const Uuid& id = segments()[pill.index].id;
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

void SegmentTrackView::updateHeight() {
    // The lanes depend on the segments and the output length only, not on the width.
    int h = static_cast<int>(std::ceil(shownHeight(geometry())));
    if (h != height())
        setFixedHeight(h);
}

void SegmentTrackView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SegmentTrackGeometry g = geometry();
    const double trackHeight = shownHeight(g);
    const QRectF track(0, 0, width(), trackHeight);
    // Pills on their way to new lanes; none while the lanes stand still.
    const std::map<Uuid, QRectF> shown = isMovingLanes() ? shownPills(g) : std::map<Uuid, QRectF>{};

    paintPillTrackBackground(p, track, palette().color(QPalette::WindowText));

    if (segments().empty() && !look_.emptyText.isEmpty()) {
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
        const Uuid& id = segments()[pill.index].id;
        auto moving = shown.find(id);
        const QRectF rect = moving != shown.end() ? moving->second
                                                  : QRectF(pill.x, pill.y, pill.width, pill.height);
        paintPill(p, pill, rect, id == selectedID(), g.laneHeight(), label);
    }

    paintPlayhead(p, trackHeight);
}

void SegmentTrackView::paintPill(QPainter& p, const SegmentTrackGeometry::Pill& pill,
                                 const QRectF& rect, bool selected, double laneHeight,
                                 const QFont& labelFont) {
    const SegmentPillFace face = look_.face(pill.index, selected);

    paintPillShadow(p, rect, QColor::fromRgbF(0, 0, 0, static_cast<float>(face.shadowOpacity)),
                    face.shadowRadius, 1);

    // The body and its white outline, drawn inside the pill's edge.
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, face.top);
    fill.setColorAt(1, face.bottom);
    p.setBrush(fill);
    p.setPen(
        QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(face.strokeOpacity)), face.strokeWidth));
    double inset = face.strokeWidth / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kPillCorner - inset,
                      kPillCorner - inset);

    double left = rect.left() + kLabelLeft;
    const double right = rect.right() - face.rightPadding;
    if (!face.symbol.empty() && left + face.symbolSize <= rect.right()) {
        QRectF box(left, rect.center().y() - face.symbolSize / 2, face.symbolSize, face.symbolSize);
        drawSymbol(p, face.symbol, box, Qt::white);
        left += face.symbolSize + face.spacing;
    }
    if (!face.text.isEmpty() && pill.width > face.textFromWidth &&
        laneHeight >= kPillTextFromLane && left < right) {
        p.setFont(labelFont);
        p.setPen(Qt::white);
        QRectF textBox(left, rect.top(), right - left, rect.height());
        QFontMetricsF metrics(labelFont);
        QString text = metrics.horizontalAdvance(face.text) <= textBox.width()
                           ? face.text
                           : metrics.elidedText(face.text, Qt::ElideRight, textBox.width());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }

    if (selected)
        paintTrimHandles(p, rect, std::max(laneHeight - look_.handleInset, 8.0));
}

}  // namespace vm
