#include "ui/editor/narration/voiceover_timeline_view.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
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

constexpr double kCorner = 8;
constexpr double kTagIcon = 10;
constexpr double kTagSpacing = 4;
constexpr double kTagPadX = 5;
constexpr double kRowSpacing = 4;
constexpr double kLeading = 3;
constexpr double kTextFromLane = 20;
constexpr double kHandleWidth = 5;
constexpr double kHandleMargin = 3;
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

// A shadow one point down (or none): the shape grown by steps of fading colour.
void softShadow(QPainter& p, const QRectF& rect, const QColor& color, double radius,
                double offsetY) {
    p.setPen(Qt::NoPen);
    int steps = std::max(1, static_cast<int>(std::round(radius)));
    QColor step = color;
    step.setAlphaF(static_cast<float>(color.alphaF() / (steps + 1)));
    for (int i = steps; i >= 1; --i) {
        double grow = i * 0.7;
        p.setBrush(step);
        p.drawRoundedRect(rect.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                          kCorner + grow, kCorner + grow);
    }
}

}  // namespace

const QColor VoiceoverTimelineView::takeColor = rgb(0.09, 0.55, 0.46);
const QColor VoiceoverTimelineView::muteColor = rgb(0.45, 0.47, 0.51);

VoiceoverTimelineView::VoiceoverTimelineView(QWidget* parent) : QWidget(parent) {
    setObjectName("editor.timeline.voiceover.lane");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
    grow_ = new QVariantAnimation(this);
    grow_->setDuration(300);
    grow_->setEasingCurve(QEasingCurve::OutCubic);
    connect(grow_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    setFixedHeight(static_cast<int>(kBaseTrackHeight));
}

QSize VoiceoverTimelineView::sizeHint() const {
    return {400, height()};
}

QSize VoiceoverTimelineView::minimumSizeHint() const {
    return {60, height()};
}

VoiceoverLaneGeometry VoiceoverTimelineView::geometry() const {
    return VoiceoverLaneGeometry(segments_, mapping_, width(), kBaseTrackHeight);
}

void VoiceoverTimelineView::setSegments(std::vector<VoiceoverSegment> segments,
                                        const TimelineMapping& mapping) {
    // The bar hands the lane the model's state on every change of the model; only a change
    // of what the lane shows repaints it.
    if (segments == segments_ && mapping.map.ranges() == mapping_.map.ranges() &&
        mapping.sourceDuration == mapping_.sourceDuration)
        return;
    segments_ = std::move(segments);
    mapping_ = mapping;
    updateHeight();
    update();
}

void VoiceoverTimelineView::setSelectedID(const std::optional<Uuid>& id) {
    if (id == selectedID_)
        return;
    selectedID_ = id;
    update();
}

void VoiceoverTimelineView::setCurrentTime(double time) {
    if (time == currentTime_)
        return;
    // The strip between the old and the new playhead: the playhead itself and the waveform
    // bars that changed from ahead to played (or back).
    const VoiceoverLaneGeometry g = geometry();
    double a = g.playheadX(currentTime_);
    double b = g.playheadX(time);
    currentTime_ = time;
    update(QRect(static_cast<int>(std::floor(std::min(a, b))) - 4, 0,
                 static_cast<int>(std::ceil(std::abs(b - a))) + 12, height()));
}

void VoiceoverTimelineView::setEnvelopes(const std::map<std::string, AudioEnvelope>* envelopes) {
    if (envelopes == envelopes_)
        return;
    envelopes_ = envelopes;
    update();
}

void VoiceoverTimelineView::setMissingFiles(const std::set<std::string>& files) {
    if (files == missing_)
        return;
    missing_ = files;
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

QRectF VoiceoverTimelineView::livePillRect(const VoiceoverLaneGeometry& g) const {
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
        gesture_.abandon(actions_);
        pressed_ = false;
    }
}

void VoiceoverTimelineView::updateHeight() {
    // The lanes depend on the segments and the output duration only, not on the width.
    const VoiceoverLaneGeometry g = geometry();
    int target = static_cast<int>(std::ceil(g.trackHeight()));
    int count = g.layout().count;
    bool animate = count != laneCount_ && isVisible();
    laneCount_ = count;
    if (target == height() && grow_->state() != QAbstractAnimation::Running)
        return;
    grow_->stop();
    if (animate) {
        grow_->setStartValue(height());
        grow_->setEndValue(target);
        grow_->start();
    } else {
        setFixedHeight(target);
    }
}

VoiceoverLaneGesture::State VoiceoverTimelineView::state() const {
    return {segments_,       selectedID_, mapping_, currentTime_, static_cast<double>(width()),
            kBaseTrackHeight};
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
    return width > 150 && laneHeight >= kTextFromLane;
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
    const bool selected = segment.id == selectedID_;
    double room = width - kLeading - (selected ? 11 : 5);
    if (showsMixedBadge(segment, width))
        room -= kRowSpacing + badgeWidth(mixedBadgeIsWide(width, laneHeight));
    if (laneHeight >= kTextFromLane) {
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
    const VoiceoverLaneGeometry g = geometry();
    const QRectF track(0, 0, width(), height());

    QPainterPath background;
    background.addRoundedRect(track, kCorner, kCorner);
    p.fillPath(background, withAlpha(palette().color(QPalette::WindowText), 0.06));

    if (segments_.empty() && !liveTake_) {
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
    for (const VoiceoverLaneGeometry::Pill& pill : g.pills()) {
        if (pill.left > dirty.right() || pill.right() < dirty.left())
            continue;
        paintPill(p, g, pill);
    }
    p.restore();

    if (liveTake_)
        paintLivePill(p, g);

    paintTimelinePlayhead(p, g.playheadX(currentTime_), height());
}

void VoiceoverTimelineView::paintPill(QPainter& p, const VoiceoverLaneGeometry& g,
                                      const VoiceoverLaneGeometry::Pill& pill) {
    const VoiceoverSegment& segment = segments_[pill.index];
    const bool selected = segment.id == selectedID_;
    const VoiceoverKind kind = voiceoverKind(segment, missing_);
    const QColor base = kindColor(kind);
    const QRectF rect(pill.left, pill.top, pill.width, pill.height);

    softShadow(p, rect, QColor::fromRgbF(0, 0, 0, selected ? 0.28f : 0.12f), selected ? 3 : 1, 1);

    QPainterPath body;
    body.addRoundedRect(rect, kCorner, kCorner);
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
                    p, {rect.size(), &segment, &it->second, pill.left, static_cast<double>(width()),
                        g.drawDuration(), &mapping_.map, currentTime_, kDisplayFloorDB});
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
    p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kCorner - inset,
                      kCorner - inset);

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

    if (selected) {
        double h = std::max(laneH - 10, 8.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        double top = mid - h / 2;
        p.drawRoundedRect(QRectF(rect.left() + kHandleMargin, top, kHandleWidth, h), 2, 2);
        p.drawRoundedRect(QRectF(rect.right() - kHandleMargin - kHandleWidth, top, kHandleWidth, h),
                          2, 2);
    }
}

void VoiceoverTimelineView::paintLivePill(QPainter& p, const VoiceoverLaneGeometry& g) {
    const QRectF rect = livePillRect(g);
    const double w = rect.width();
    const double h = rect.height();
    double level = std::isnan(liveTake_->level)
                       ? 0
                       : std::clamp(static_cast<double>(liveTake_->level), 0.0, 1.0);

    // The glow grows with the level.
    QColor glow = withAlpha(kRecordingColor, 0.55 * level + 0.35);
    softShadow(p, rect, glow, 8 * level + 2, 0);

    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, kRecordingColor);
    fill.setColorAt(1, withAlpha(kRecordingColor, 0.84));
    p.setBrush(fill);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 1.5));
    p.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), kCorner - 0.75, kCorner - 0.75);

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

// --- Input

void VoiceoverTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !interactive_)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
    gesture_.press(event->position().x(), event->position().y(), state());
}

void VoiceoverTimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !interactive_)
        return;
    gesture_.move(event->position().x(), state(), actions_);
}

void VoiceoverTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (!interactive_)
        return;
    gesture_.release(event->position().x(), event->position().y(), state(), actions_);
}

bool VoiceoverTimelineView::fillMenuAt(QMenu& menu, QPointF pos) const {
    if (!menuFor_)
        return false;
    std::optional<std::size_t> hit = geometry().hit(pos.x(), pos.y());
    if (!hit)
        return false;
    menuFor_(menu, segments_[*hit].id);
    return true;
}

void VoiceoverTimelineView::contextMenuEvent(QContextMenuEvent* event) {
    if (!interactive_)
        return;
    QMenu menu(this);
    if (fillMenuAt(menu, event->pos()))
        menu.exec(event->globalPos());
}

QString VoiceoverTimelineView::toolTipAt(QPointF pos) const {
    std::optional<std::size_t> hit = geometry().hit(pos.x(), pos.y());
    if (!hit)
        return {};
    const VoiceoverSegment& segment = segments_[*hit];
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
