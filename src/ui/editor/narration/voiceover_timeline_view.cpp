#include "ui/editor/narration/voiceover_timeline_view.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "ui/editor/narration/take_waveform.h"
#include "ui/editor/timeline/timeline_bar.h"
#include "ui/editor/timeline/waveform_drawing.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kTagIcon = 10;
constexpr double kTagSpacing = 4;
constexpr double kTagPadX = 5;
constexpr double kRowSpacing = 4;
constexpr double kLeading = 3;
constexpr double kHatchSpacing = 7;
constexpr double kHatchWidth = 2.5;

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(a));
}

const QColor kMissingColor = rgb(0.38, 0.37, 0.36);
const QColor kRecordingColor = rgb(0.91, 0.23, 0.21);
const QColor kOrange(255, 149, 0);

QColor kindColor(VoiceoverKind kind) {
    switch (kind) {
        case VoiceoverKind::take:
            return VoiceoverTimelineView::takeColor;
        case VoiceoverKind::mute:
            return VoiceoverTimelineView::muteColor;
        case VoiceoverKind::missing:
            return kMissingColor;
    }
    return kMissingColor;
}

const char* kindSymbol(VoiceoverKind kind) {
    switch (kind) {
        case VoiceoverKind::take:
            return "mic.fill";
        case VoiceoverKind::mute:
            return "speaker.slash.fill";
        case VoiceoverKind::missing:
            return "exclamationmark.triangle.fill";
    }
    return "";
}

// N of the texts: round(100 × b), halves away from zero.
int percent(double b) {
    return static_cast<int>(std::round(100 * b));
}

QFont caption2(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.78);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont badgeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(9);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

const QColor VoiceoverTimelineView::takeColor = rgb(0.09, 0.55, 0.46);
const QColor VoiceoverTimelineView::muteColor = rgb(0.45, 0.47, 0.51);

VoiceoverTimelineView::VoiceoverTimelineView(QWidget* parent)
    : PillTrackRow(std::make_unique<VoiceoverLaneGesture>(kBaseTrackHeight, kEdgeGrab), parent) {
    setObjectName("editor.timeline.voiceover.lane");
    setMouseTracking(false);
    grow_ = new QVariantAnimation(this);
    grow_->setObjectName(QStringLiteral("laneGrowth"));
    grow_->setDuration(300);
    grow_->setEasingCurve(QEasingCurve::OutCubic);
    connect(grow_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    setFixedHeight(static_cast<int>(kBaseTrackHeight));
}

void VoiceoverTimelineView::setSegments(std::vector<VoiceoverSegment> segments,
                                        const TimelineMapping& mapping) {
    // The bar hands the lane the model's state on every change of the model; only a change
    // of what the lane shows repaints it.
    if (segments == this->segments() && mapping.map.ranges() == this->mapping().map.ranges() &&
        mapping.sourceDuration == this->mapping().sourceDuration)
        return;
    std::map<Uuid, std::pair<double, double>> spots;
    const Geometry before = geometry();
    for (const Geometry::Pill& pill : before.pills()) {
        const Geometry::Pill shown = eased(pill);
        spots[this->segments()[pill.index].id] = {shown.y, shown.height};
    }
    setItems(std::move(segments), mapping);
    updateHeight(spots);
    update();
}

VoiceoverTimelineView::Geometry::Pill VoiceoverTimelineView::eased(
    const Geometry::Pill& pill) const {
    if (grow_->state() == QAbstractAnimation::Stopped)
        return pill;
    const auto from = easedFrom_.find(segments()[pill.index].id);
    if (from == easedFrom_.end())
        return pill;
    // The same eased progress as the lane's height.
    const double t =
        grow_->easingCurve().valueForProgress(double(grow_->currentTime()) / grow_->duration());
    Geometry::Pill shown = pill;
    shown.y = from->second.first + (pill.y - from->second.first) * t;
    shown.height = from->second.second + (pill.height - from->second.second) * t;
    return shown;
}

std::optional<VoiceoverTimelineView::Geometry::Pill> VoiceoverTimelineView::drawnPill(
    std::size_t index) const {
    const std::optional<Geometry::Pill> pill = geometry().pill(index);
    if (!pill)
        return std::nullopt;
    return eased(*pill);
}

QRect VoiceoverTimelineView::playheadDamage(double fromTime, double toTime) const {
    const double a = xAt(fromTime) - kTimelinePlayheadWidth / 2;
    const double b = xAt(toTime) - kTimelinePlayheadWidth / 2;
    return QRect(static_cast<int>(std::floor(std::min(a, b))) - 4, 0,
                 static_cast<int>(std::ceil(std::abs(b - a))) + 12, height());
}

void VoiceoverTimelineView::setEnvelopes(const std::map<std::string, AudioEnvelope>* envelopes) {
    if (changeTo(envelopes_, envelopes))
        update();
}

void VoiceoverTimelineView::setMissingFiles(const std::set<std::string>& files) {
    if (changeTo(missing_, files))
        update();
}

void VoiceoverTimelineView::setLiveTake(const std::optional<LiveTakeOverlay>& take) {
    if (take == liveTake_)
        return;
    // While a take grows only its pill (and its glow) is painted again; its coming and going
    // fades every pill, so that repaints the whole lane.
    const bool both = take.has_value() && liveTake_.has_value();
    const QRectF before = both ? livePillRect(geometry()) : QRectF();
    liveTake_ = take;
    if (!both) {
        update();
        return;
    }
    const QRectF after = livePillRect(geometry());
    update(before.united(after).adjusted(-12, -12, 12, 12).toAlignedRect());
}

QRectF VoiceoverTimelineView::livePillRect(const Geometry& g) const {
    const double d = g.drawDuration();
    auto clampTime = [d](double t) { return std::isnan(t) ? 0 : std::clamp(t, 0.0, d); };
    const double a = clampTime(std::min(liveTake_->start, liveTake_->end));
    const double b = clampTime(std::max(liveTake_->start, liveTake_->end));
    const double x = a / d * width();
    return QRectF(x, 4, std::max(b / d * width() - x, 10.0), std::max(height() - 8.0, 12.0));
}

void VoiceoverTimelineView::setInteractive(bool interactive) {
    if (interactive == interactive_)
        return;
    interactive_ = interactive;
    if (!interactive) {
        gesture().abandon(actions());
        endPress();
    }
}

void VoiceoverTimelineView::updateHeight(
    const std::map<Uuid, std::pair<double, double>>& spotsBefore) {
    // The lanes depend on the segments and the output duration only, not on the width.
    const Geometry g = geometry();
    int target = static_cast<int>(std::ceil(g.trackHeight()));
    int count = g.layout().count;
    bool animate = count != laneCount_ && isVisible();
    laneCount_ = count;
    if (target == height() && grow_->state() != QAbstractAnimation::Running)
        return;
    grow_->stop();
    if (animate) {
        easedFrom_ = spotsBefore;
        grow_->setStartValue(height());
        grow_->setEndValue(target);
        grow_->start();
    } else {
        setFixedHeight(target);
    }
}

// --- Texts

std::pair<QString, std::optional<QString>> VoiceoverTimelineView::label(
    const VoiceoverSegment& segment, VoiceoverKind kind) {
    const double v = segment.originalVolume;
    switch (kind) {
        case VoiceoverKind::take:
            return {QStringLiteral("Voiceover"), std::nullopt};
        case VoiceoverKind::missing:
            return {QStringLiteral("Missing take"), QStringLiteral("Missing")};
        case VoiceoverKind::mute:
            if (!(v >= 0.001))
                return {QStringLiteral("Muted"), std::nullopt};
            if (v < 0.999) {
                QString n = QString::number(percent(std::min(v, 1.0))) + "%";
                return {QStringLiteral("Lowered to ") + n, n};
            }
            return {QStringLiteral("Not muted"), std::nullopt};
    }
    return {};
}

QString VoiceoverTimelineView::helpText(const VoiceoverSegment& segment, VoiceoverKind kind) {
    const double v = segment.originalVolume;
    const int n = percent(std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0));
    switch (kind) {
        case VoiceoverKind::take:
            if (v > 0)
                return QStringLiteral("Voiceover — mixed over the original audio (") +
                       QString::number(n) + "%)";
            return QStringLiteral("Voiceover — replaces the original audio here");
        case VoiceoverKind::missing:
            return QStringLiteral(
                "Missing take — its audio file is no longer in the recording’s folder. "
                "Re-record this section or delete it.");
        case VoiceoverKind::mute:
            if (!(v >= 0.001))
                return QStringLiteral("Muted — the original audio is silent here");
            return QStringLiteral("The original audio plays at ") + QString::number(n) + "% here";
    }
    return {};
}

QString VoiceoverTimelineView::emptyText() {
    return QStringLiteral(
        "No voiceover yet — re-record any part of the narration, or mute a section");
}

bool VoiceoverTimelineView::showsMixedBadge(const VoiceoverSegment& segment, double width) {
    return segment.file && segment.originalVolume > 0 && width > 60;
}

bool VoiceoverTimelineView::mixedBadgeIsWide(double width, double laneHeight) {
    return width > 150 && laneHeight >= kPillTextFromLane;
}

double VoiceoverTimelineView::tagWidth(VoiceoverKind, const QString* text) const {
    double w = 2 * kTagPadX + kTagIcon;
    if (text)
        w += kTagSpacing + QFontMetricsF(caption2(font())).horizontalAdvance(*text);
    return w;
}

double VoiceoverTimelineView::badgeWidth(bool wide) const {
    double w = 2 * 4 + 8;
    if (wide)
        w += 2 + QFontMetricsF(badgeFont(font())).horizontalAdvance(QStringLiteral("mixed"));
    return w;
}

int VoiceoverTimelineView::tagChoice(const VoiceoverSegment& segment, VoiceoverKind kind,
                                     double width, double laneHeight) const {
    const bool selected = segment.id == selectedID();
    double room = width - kLeading - (selected ? 11 : 5);
    if (showsMixedBadge(segment, width))
        room -= kRowSpacing + badgeWidth(mixedBadgeIsWide(width, laneHeight));
    if (laneHeight >= kPillTextFromLane) {
        auto [full, shortText] = label(segment, kind);
        if (tagWidth(kind, &full) <= room)
            return 0;
        if (shortText && tagWidth(kind, &*shortText) <= room)
            return 1;
    }
    return 2;
}

// --- Drawing

void VoiceoverTimelineView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g = geometry();
    const QRectF track(0, 0, width(), height());

    paintPillTrackBackground(p, track, palette().color(QPalette::WindowText));

    if (segments().empty() && !liveTake_) {
        QFont caption = font();
        caption.setPointSizeF(font().pointSizeF() * 0.85);
        p.setFont(caption);
        p.setPen(secondaryLabel(palette()));
        p.drawText(track.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   emptyText());
    }

    const QRectF dirty = QRectF(event->rect()).adjusted(-6, -6, 6, 6);
    p.save();
    p.setOpacity(liveTake_ ? 0.5 : 1);
    for (const Geometry::Pill& pill : g.pills()) {
        if (pill.x > dirty.right() || pill.right() < dirty.left())
            continue;
        paintPill(p, g, eased(pill));
    }
    p.restore();

    if (liveTake_)
        paintLivePill(p, g);

    paintPlayhead(p, height());
}

void VoiceoverTimelineView::paintPill(QPainter& p, const Geometry& g, const Geometry::Pill& pill) {
    const VoiceoverSegment& segment = segments()[pill.index];
    const bool selected = segment.id == selectedID();
    const VoiceoverKind kind = voiceoverKind(segment, missing_);
    const QColor base = kindColor(kind);
    const QRectF rect(pill.x, pill.y, pill.width, pill.height);

    paintPillShadow(p, rect, QColor::fromRgbF(0, 0, 0, selected ? 0.28f : 0.12f), selected ? 3 : 1,
                    1);

    QPainterPath body;
    body.addRoundedRect(rect, kPillCorner, kPillCorner);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, base);
    fill.setColorAt(1, withAlpha(base, 0.82));
    p.fillPath(body, fill);

    // The texture, clipped to the body.
    p.save();
    p.setClipPath(body, Qt::IntersectClip);
    if (kind == VoiceoverKind::take) {
        if (envelopes_ && segment.file) {
            auto it = envelopes_->find(*segment.file);
            if (it != envelopes_->end()) {
                p.translate(rect.topLeft());
                TakeWaveform::draw(
                    p, {rect.size(), &segment, &it->second, pill.x, static_cast<double>(width()),
                        g.drawDuration(), &mapping().map, currentTime(), kDisplayFloorDB});
            }
        }
    } else {
        QColor hatch = kind == VoiceoverKind::mute ? QColor::fromRgbF(1, 1, 1, 0.16f)
                                                   : withAlpha(kOrange, 0.22);
        p.setPen(QPen(hatch, kHatchWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(diagonalHatch(rect, kHatchSpacing));
    }
    p.restore();

    // The outline, inside the pill's edge.
    QPen outline;
    if (selected) {
        outline = QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1.5);
    } else if (kind == VoiceoverKind::missing) {
        outline = QPen(withAlpha(kOrange, 0.85), 1);
        outline.setDashPattern({3, 2});
    } else {
        outline = QPen(QColor::fromRgbF(1, 1, 1, 0.15f), 1);
    }
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    double inset = outline.widthF() / 2;
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kPillCorner - inset,
                      kPillCorner - inset);

    // The label row: the tag that fits, then the mixed badge at the far end.
    const double laneH = pill.height;
    const double mid = rect.center().y();
    const int choice = tagChoice(segment, kind, pill.width, laneH);
    auto [full, shortText] = label(segment, kind);
    const QString* text = choice == 0 ? &full : choice == 1 ? &*shortText : nullptr;
    const QFont tagFont = caption2(font());
    const double tagH = std::max(kTagIcon, QFontMetricsF(tagFont).height()) + 2;
    const QRectF tag(rect.left() + kLeading, mid - tagH / 2, tagWidth(kind, text), tagH);
    p.save();
    p.setClipRect(rect);
    if (kind == VoiceoverKind::take) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(base, 0.9));
        p.drawRoundedRect(tag, tagH / 2, tagH / 2);
    }
    drawSymbol(p, kindSymbol(kind),
               QRectF(tag.left() + kTagPadX, mid - kTagIcon / 2, kTagIcon, kTagIcon),
               kind == VoiceoverKind::missing ? kOrange : QColor(Qt::white));
    if (text) {
        p.setFont(tagFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(tag.left() + kTagPadX + kTagIcon + kTagSpacing, tag.top(),
                          tag.width() - 2 * kTagPadX - kTagIcon - kTagSpacing + 1, tag.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *text);
    }
    if (showsMixedBadge(segment, pill.width)) {
        const bool wide = mixedBadgeIsWide(pill.width, laneH);
        const double bw = badgeWidth(wide);
        const QFont f = badgeFont(font());
        const double bh = std::max(8.0, QFontMetricsF(f).height()) + 3;
        const QRectF badge(rect.right() - (selected ? 11 : 5) - bw, mid - bh / 2, bw, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.28f));
        p.drawRoundedRect(badge, bh / 2, bh / 2);
        drawSymbol(p, "speaker.wave.1.fill", QRectF(badge.left() + 4, mid - 4, 8, 8), Qt::white);
        if (wide) {
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(badge.left() + 14, badge.top(), bw - 14, bh),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       QStringLiteral("mixed"));
        }
    }
    p.restore();

    if (selected)
        paintTrimHandles(p, rect, std::max(laneH - 10, 8.0));
}

void VoiceoverTimelineView::paintLivePill(QPainter& p, const Geometry& g) {
    const QRectF rect = livePillRect(g);
    const double w = rect.width();
    const double h = rect.height();
    double level = std::isnan(liveTake_->level)
                       ? 0
                       : std::clamp(static_cast<double>(liveTake_->level), 0.0, 1.0);

    // The glow grows with the level.
    QColor glow = withAlpha(kRecordingColor, 0.55 * level + 0.35);
    paintPillShadow(p, rect, glow, 8 * level + 2, 0);

    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, kRecordingColor);
    fill.setColorAt(1, withAlpha(kRecordingColor, 0.84));
    p.setBrush(fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 1.5));
    p.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), kPillCorner - 0.75,
                      kPillCorner - 0.75);

    const double mid = rect.center().y();
    if (w >= 18) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect.left() + 8, mid - 3, 6, 6));
        if (w > 46) {
            QFont f = caption2(font());
            f.setWeight(QFont::Bold);
            f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(QRectF(rect.left() + 18, rect.top(), w - 18, h),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       QStringLiteral("REC"));
        }
    }
    if (w >= 26) {
        double barH = std::max((h - 10) * level, 3.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
        p.drawRoundedRect(QRectF(rect.right() - 5 - 3, mid - barH / 2, 3, barH), 1.5, 1.5);
    }
}

QString VoiceoverTimelineView::toolTipAt(QPointF pos) const {
    std::optional<std::size_t> hit = geometry().hit(pos.x(), pos.y());
    if (!hit)
        return {};
    const VoiceoverSegment& segment = segments()[*hit];
    return helpText(segment, voiceoverKind(segment, missing_));
}

bool VoiceoverTimelineView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vm
