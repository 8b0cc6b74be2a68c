#include "ui/editor/narration/voiceover_recording_overlay.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "editor/narration_controller.h"
#include "ui/kit/spinner.h"

namespace vm {

namespace {

constexpr double kCountdownCircle = 120;
constexpr double kCountdownGap = 10;
constexpr double kPillGap = 8;
constexpr double kPillPadX = 12;
constexpr double kPillPadY = 7;
constexpr double kTopInset = 12;
constexpr double kNoticeBottom = 16;
constexpr double kDot = 10;
constexpr double kSpinner = Spinner::kSize;
constexpr QSizeF kOverlayMeter(54, 5);
constexpr int kPulseMs = 700;

QFont sized(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The desktop's UI font at the sizes the narration texts use.
QFont callout(const QFont& base, QFont::Weight weight = QFont::Normal) {
    return sized(base, 0.95, weight);
}
QFont caption(const QFont& base) {
    return sized(base, 0.85, QFont::Normal);
}
QFont monospaced(QFont font) {
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    return font;
}

double textWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

void capsule(QPainter& p, const QRectF& rect, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

const QString kRecordingTitle = QStringLiteral("Recording voiceover");
const QString kKeysHint = QStringLiteral("Space to finish · Esc to cancel");
const QString kCountdownHint = QStringLiteral("Get ready — the video starts after the countdown");
const QString kPreparing = QStringLiteral("Starting the microphone…");
const QString kFinishing = QStringLiteral("Saving the take…");

}  // namespace

// --- Level meter

VoiceLevelMeter::VoiceLevelMeter(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(80);
    slide_->setEasingCurve(QEasingCurve::Linear);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
}

void VoiceLevelMeter::setLevel(float level) {
    if (level == level_)
        return;
    level_ = level;
    slide_->stop();
    slide_->setStartValue(shown_);
    slide_->setEndValue(clampedLevel(level));
    slide_->start();
}

double VoiceLevelMeter::clampedLevel(double level) {
    return std::isnan(level) ? 0 : std::clamp(level, 0.0, 1.0);
}

QColor VoiceLevelMeter::fillColor(double level) {
    double l = clampedLevel(level);
    if (l > 0.95)
        return QColor(255, 59, 48);
    if (l > 0.7)
        return QColor(255, 149, 0);
    return QColor(52, 199, 89);
}

double VoiceLevelMeter::fillWidth(double level, double width) {
    return std::max(clampedLevel(level) * width, 2.0);
}

void VoiceLevelMeter::paint(QPainter& p, const QRectF& rect, double shown, double level,
                            const QColor& trackBase) {
    // The fill's colour follows the level itself, its width the sliding value.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = trackBase;
    track.setAlphaF(0.12f);
    capsule(p, rect, track);
    QRectF fill(rect.left(), rect.top(), fillWidth(shown, rect.width()), rect.height());
    capsule(p, fill, fillColor(level));
    p.restore();
}

void VoiceLevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), shown_, level_, palette().color(QPalette::WindowText));
}

// --- Recording overlay

VoiceoverRecordingOverlay::VoiceoverRecordingOverlay(NarrationController& voice, QWidget* parent)
    : QWidget(parent), voice_(voice) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    noticeFade_ = new QVariantAnimation(this);
    noticeFade_->setDuration(200);
    noticeFade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(noticeFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        noticeOpacity_ = value.toDouble();
        repaintContent();
    });
    digitAnimation_ = new QVariantAnimation(this);
    digitAnimation_->setDuration(300);
    digitAnimation_->setStartValue(0.0);
    digitAnimation_->setEndValue(1.0);
    digitAnimation_->setEasingCurve(QEasingCurve::OutBack);
    connect(digitAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        digitSwap_ = value.toDouble();
        repaintContent();
    });
    // The meter slides from where it stands to a new level in 0.08 s, linearly.
    levelSlide_ = new QVariantAnimation(this);
    levelSlide_->setObjectName(QStringLiteral("levelSlide"));
    levelSlide_->setDuration(80);
    levelSlide_->setEasingCurve(QEasingCurve::Linear);
    connect(levelSlide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownLevel_ = value.toDouble();
        repaintContent();
    });
    ticker_ = new QTimer(this);
    ticker_->setInterval(33);
    connect(ticker_, &QTimer::timeout, this, &VoiceoverRecordingOverlay::repaintContent);
    connect(&voice_, &NarrationController::changed, this, &VoiceoverRecordingOverlay::follow);
    connect(&voice_, &VoiceoverController::phaseChanged, this, &VoiceoverRecordingOverlay::follow);
    follow();
}

void VoiceoverRecordingOverlay::setCurrentTime(double time) {
    if (time == currentTime_)
        return;
    currentTime_ = time;
    if (voice_.phase().isRecording())
        repaintContent();
}

QString VoiceoverRecordingOverlay::clock(double seconds) {
    double s = std::floor(std::isnan(seconds) ? 0 : std::max(seconds, 0.0));
    long long whole = static_cast<long long>(s);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString VoiceoverRecordingOverlay::elapsedText(double currentTime, double start) {
    return clock(std::max(0.0, currentTime - start));
}

std::optional<QString> VoiceoverRecordingOverlay::lengthText(const VoiceoverPhase& phase) {
    if (!phase.isRecording() || !phase.recordingEnd)
        return std::nullopt;
    return QStringLiteral("of ") + clock(std::max(0.0, *phase.recordingEnd - phase.recordingStart));
}

double VoiceoverRecordingOverlay::dotOpacity() const {
    if (!pulse_)
        return 1;
    // 1 → 0.35 → 1, eased in and out each way, 0.7 s a way.
    qint64 t = pulseClock_.elapsed() % (2 * kPulseMs);
    double way = t < kPulseMs ? double(t) / kPulseMs : double(2 * kPulseMs - t) / kPulseMs;
    double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(way);
    return 1 - 0.65 * eased;
}

void VoiceoverRecordingOverlay::follow() {
    using Kind = VoiceoverPhase::Kind;
    const VoiceoverPhase phase = voice_.phase();
    if (phase.kind == Kind::countdown && phase.countdown != shownDigit_) {
        previousDigit_ = shownDigit_ > 0 ? std::optional<int>(shownDigit_) : std::nullopt;
        shownDigit_ = phase.countdown;
        digitSwap_ = previousDigit_ ? 0 : 1;
        digitAnimation_->stop();
        if (previousDigit_)
            digitAnimation_->start();
    } else if (phase.kind != Kind::countdown) {
        shownDigit_ = 0;
        previousDigit_.reset();
    }
    const double level = VoiceLevelMeter::clampedLevel(voice_.inputLevel());
    if (level != levelTo_) {
        levelTo_ = level;
        levelSlide_->stop();
        levelSlide_->setStartValue(shownLevel_);
        levelSlide_->setEndValue(level);
        levelSlide_->start();
    }
    const bool recording = phase.isRecording();
    if (recording != pulse_) {
        pulse_ = recording;
        if (pulse_)
            pulseClock_.start();
    }
    const bool animating =
        recording || phase.kind == Kind::preparing || phase.kind == Kind::finishing;
    if (animating && !ticker_->isActive())
        ticker_->start();
    else if (!animating)
        ticker_->stop();

    // The notice shows only while idle; it fades in when it comes and out when it goes.
    const std::optional<QString>& notice = voice_.notice();
    const bool wanted = phase.isIdle() && notice.has_value();
    if (wanted)
        noticeText_ = *notice;
    const double target = wanted ? 1 : 0;
    const double heading = noticeFade_->state() == QAbstractAnimation::Running
                               ? noticeFade_->endValue().toDouble()
                               : noticeOpacity_;
    if (heading != target) {
        noticeFade_->stop();
        noticeFade_->setStartValue(noticeOpacity_);
        noticeFade_->setEndValue(target);
        noticeFade_->start();
    }
    repaintContent();
}

QRectF VoiceoverRecordingOverlay::recordingPillRect(const VoiceoverPhase& phase) const {
    const QFont& base = font();
    double w =
        kDot + kPillGap + textWidth(callout(base, QFont::DemiBold), kRecordingTitle) + kPillGap +
        textWidth(monospaced(callout(base)), elapsedText(currentTime_, phase.recordingStart));
    if (std::optional<QString> length = lengthText(phase))
        w += kPillGap + textWidth(monospaced(caption(base)), *length);
    w += kPillGap + kOverlayMeter.width() + kPillGap + textWidth(caption(base), kKeysHint);
    double h = std::max(QFontMetricsF(callout(base)).height(), kDot);
    QSizeF size(w + 2 * kPillPadX, h + 2 * kPillPadY);
    return QRectF(QPointF((width() - size.width()) / 2, kTopInset), size);
}

QRectF VoiceoverRecordingOverlay::meterRect() const {
    const VoiceoverPhase phase = voice_.phase();
    if (!phase.isRecording())
        return {};
    const QRectF row =
        recordingPillRect(phase).adjusted(kPillPadX, kPillPadY, -kPillPadX, -kPillPadY);
    const QFont& base = font();
    double x =
        row.left() + kDot + kPillGap + textWidth(callout(base, QFont::DemiBold), kRecordingTitle) +
        kPillGap +
        textWidth(monospaced(callout(base)), elapsedText(currentTime_, phase.recordingStart)) +
        kPillGap;
    if (std::optional<QString> length = lengthText(phase))
        x += textWidth(monospaced(caption(base)), *length) + kPillGap;
    return QRectF(QPointF(x, row.center().y() - kOverlayMeter.height() / 2), kOverlayMeter);
}

QRectF VoiceoverRecordingOverlay::badgeRect(const QString& text, bool withSpinner,
                                            bool bottom) const {
    QFont f = callout(font(), QFont::Medium);
    double w = textWidth(f, text) + (withSpinner ? kSpinner + kPillGap : 0);
    double h = std::max(QFontMetricsF(f).height(), withSpinner ? kSpinner : 0.0);
    QSizeF size(w + 2 * kPillPadX, h + 2 * kPillPadY);
    double top = bottom ? height() - kNoticeBottom - size.height() : (height() - size.height()) / 2;
    return QRectF(QPointF((width() - size.width()) / 2, top), size);
}

QRectF VoiceoverRecordingOverlay::contentRect() const {
    using Kind = VoiceoverPhase::Kind;
    const VoiceoverPhase phase = voice_.phase();
    switch (phase.kind) {
        case Kind::countdown: {
            QFont f = callout(font(), QFont::Medium);
            double hintW = textWidth(f, kCountdownHint) + 24;
            double hintH = QFontMetricsF(f).height() + 12;
            double w = std::max(kCountdownCircle, hintW);
            double h = kCountdownCircle + kCountdownGap + hintH;
            return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
        }
        case Kind::recording:
            return recordingPillRect(phase);
        case Kind::preparing:
            return badgeRect(kPreparing, true, false);
        case Kind::finishing:
            return badgeRect(kFinishing, true, false);
        case Kind::idle:
            if (noticeOpacity_ > 0 && !noticeText_.isEmpty())
                return badgeRect(noticeText_, false, true);
            return {};
    }
    return {};
}

// Only the piece on screen is painted again (the preview under it redraws with it).
void VoiceoverRecordingOverlay::repaintContent() {
    QRectF now = contentRect();
    QRectF dirty = drawn_.united(now).adjusted(-3, -3, 3, 3);
    drawn_ = now;
    if (!dirty.isEmpty())
        update(dirty.toAlignedRect());
}

void VoiceoverRecordingOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawn_ = contentRect();
}

void VoiceoverRecordingOverlay::paintEvent(QPaintEvent*) {
    using Kind = VoiceoverPhase::Kind;
    const VoiceoverPhase phase = voice_.phase();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    switch (phase.kind) {
        case Kind::countdown:
            paintCountdown(p, phase.countdown);
            break;
        case Kind::recording:
            paintRecordingPill(p, phase);
            break;
        case Kind::preparing:
            paintBadge(p, kPreparing, true, false, 1);
            break;
        case Kind::finishing:
            paintBadge(p, kFinishing, true, false, 1);
            break;
        case Kind::idle:
            if (noticeOpacity_ > 0 && !noticeText_.isEmpty())
                paintBadge(p, noticeText_, false, true, noticeOpacity_);
            break;
    }
}

void VoiceoverRecordingOverlay::paintCountdown(QPainter& p, int number) {
    const QRectF area = contentRect();
    QRectF circle(area.center().x() - kCountdownCircle / 2, area.top(), kCountdownCircle,
                  kCountdownCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
    p.drawEllipse(circle);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    QFont digits = font();
    digits.setPixelSize(64);
    digits.setWeight(QFont::Bold);
    digits.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(digits);
    // A new number rolls in from below while the old one leaves upwards, fading; the
    // roll overshoots a little and settles, like a spring.
    const bool swapping = previousDigit_ && *previousDigit_ != number;
    const double t = swapping ? digitSwap_ : 1;
    const double fade = std::clamp(t, 0.0, 1.0);
    const double travel = 28;
    p.save();
    p.setClipRegion(QRegion(circle.toAlignedRect(), QRegion::Ellipse));
    p.setPen(Qt::white);
    if (swapping && fade < 1) {
        p.setOpacity(1 - fade);
        p.drawText(circle.translated(0, -travel * fade), Qt::AlignCenter,
                   QString::number(*previousDigit_));
    }
    p.setOpacity(fade);
    p.drawText(circle.translated(0, travel * (1 - t)), Qt::AlignCenter, QString::number(number));
    p.restore();

    QFont f = callout(font(), QFont::Medium);
    double hintH = QFontMetricsF(f).height() + 12;
    double hintW = textWidth(f, kCountdownHint) + 24;
    QRectF hint(area.center().x() - hintW / 2, circle.bottom() + kCountdownGap, hintW, hintH);
    capsule(p, hint, QColor::fromRgbF(0, 0, 0, 0.55f));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(hint, Qt::AlignCenter, kCountdownHint);
}

void VoiceoverRecordingOverlay::paintRecordingPill(QPainter& p, const VoiceoverPhase& phase) {
    const QRectF pill = recordingPillRect(phase);
    p.setPen(QPen(QColor::fromRgbF(1, 0.23f, 0.19f, 0.6f), 1));
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.62f));
    QRectF body = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(body, body.height() / 2, body.height() / 2);

    const QRectF row = pill.adjusted(kPillPadX, kPillPadY, -kPillPadX, -kPillPadY);
    const double mid = row.center().y();
    double x = row.left();
    QColor red(255, 59, 48);
    red.setAlphaF(static_cast<float>(dotOpacity()));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(x, mid - kDot / 2, kDot, kDot));
    x += kDot + kPillGap;

    auto text = [&](const QFont& f, const QString& s, const QColor& color) {
        double w = textWidth(f, s);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(x, row.top(), w + 1, row.height()), Qt::AlignVCenter | Qt::AlignLeft, s);
        x += w + kPillGap;
    };
    const QColor soft = QColor::fromRgbF(1, 1, 1, 0.75f);
    text(callout(font(), QFont::DemiBold), kRecordingTitle, Qt::white);
    text(monospaced(callout(font())), elapsedText(currentTime_, phase.recordingStart), Qt::white);
    if (std::optional<QString> length = lengthText(phase))
        text(monospaced(caption(font())), *length, soft);
    VoiceLevelMeter::paint(p, meterRect(), shownLevel_, levelTo_, Qt::white);
    x += kOverlayMeter.width() + kPillGap;
    text(caption(font()), kKeysHint, soft);
}

void VoiceoverRecordingOverlay::paintBadge(QPainter& p, const QString& text, bool withSpinner,
                                           bool bottom, double opacity) {
    const QRectF badge = badgeRect(text, withSpinner, bottom);
    p.save();
    p.setOpacity(opacity);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.72f);
    capsule(p, badge, material);
    const QRectF row = badge.adjusted(kPillPadX, kPillPadY, -kPillPadX, -kPillPadY);
    double x = row.left();
    const QColor ink = palette().color(QPalette::WindowText);
    if (withSpinner) {
        Spinner::paint(p, QRectF(x, row.center().y() - kSpinner / 2, kSpinner, kSpinner), ink,
                       Spinner::currentAngle());
        x += kSpinner + kPillGap;
    }
    p.setFont(callout(font(), QFont::Medium));
    p.setPen(ink);
    p.drawText(QRectF(x, row.top(), row.right() - x + 1, row.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

}  // namespace vm
