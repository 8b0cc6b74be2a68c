#include "ui/editor/timeline/audio_timeline_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "timeline/timeline_layout.h"
#include "ui/editor/timeline/timeline_bar.h"
#include "ui/editor/timeline/waveform_drawing.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/rounded_rect_fill.h"

namespace vm {

namespace {

constexpr double kBarPitch = 3.5;  // points of row per bar

}  // namespace

AudioTimelineView::AudioTimelineView(Params params, QWidget* parent)
    : TimelineRow(parent), params_(params) {
    setFixedHeight(static_cast<int>(std::ceil(params.trackHeight)));
    spinner_ = new QTimer(this);
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % 8;
        update();
    });
}

void AudioTimelineView::setClips(const std::vector<KeptRange>& clips, double sourceDuration) {
    if (!setClipsAndLength(clips, sourceDuration))
        return;
    invalidateWaves();
    invalidateOverlay();
}

void AudioTimelineView::setAudio(const AudioEnvelope* envelope, const AudioTrackState& state) {
    const float* data = envelope ? envelope->peakDB.data() : nullptr;
    bool reading = state.kind == AudioTrackState::Kind::analyzing;
    if (reading != spinner_->isActive())
        reading ? spinner_->start() : spinner_->stop();
    if (envelope == envelope_ && data == envelopeData_ && state == state_)
        return;
    bool wavesChange = envelope != envelope_ || data != envelopeData_ || state.kind != state_.kind;
    envelope_ = envelope;
    envelopeData_ = data;
    state_ = state;
    if (wavesChange)
        invalidateWaves();
    update();
}

void AudioTimelineView::setPendingCuts(const std::vector<SilenceSpan>& cuts) {
    if (changeTo(cuts_, cuts))
        invalidateOverlay();
}

void AudioTimelineView::setThresholdDB(std::optional<double> thresholdDB) {
    if (changeTo(thresholdDB_, thresholdDB))
        invalidateOverlay();
}

void AudioTimelineView::setReplacedSpans(const std::vector<ReplacedAudioSpan>& spans) {
    if (changeTo(spans_, spans))
        invalidateOverlay();
}

QRect AudioTimelineView::playheadDamage(double fromTime, double toTime) const {
    double oldX = xAt(fromTime);
    double newX = xAt(toTime);
    double lo = std::min({oldX, newX, splitX(oldX), splitX(newX)});
    double hi = std::max({oldX, newX, splitX(oldX), splitX(newX)});
    return QRect(static_cast<int>(std::floor(lo)) - 4, 0, static_cast<int>(std::ceil(hi - lo)) + 9,
                 height());
}

QString AudioTimelineView::statusText(const AudioTrackState& state) {
    switch (state.kind) {
        case AudioTrackState::Kind::analyzing: {
            if (!(state.progress > 0.02))
                return "Reading audio…";
            // The whole-number part; the small allowance keeps 0.29 (28.999… in binary) at 29.
            const auto percent = std::min(
                99LL,
                static_cast<long long>(std::floor(std::min(state.progress, 1.0) * 100 + 1e-6)));
            return QString::asprintf("Reading audio… %lld%%", percent);
        }
        case AudioTrackState::Kind::silent:
            return "This recording’s audio is silent";
        case AudioTrackState::Kind::noAudio:
            return "No audio in this recording";
        case AudioTrackState::Kind::failed:
            return "Audio couldn’t be read";
        case AudioTrackState::Kind::ready:
            break;
    }
    return {};
}

bool AudioTimelineView::dark() const {
    return isDarkAppearance(palette());
}

// Where the played picture gives way to the unplayed one: the slot of the first bar whose
// centre lies right of the playhead (a bar is played when playX ≥ its centre).
double AudioTimelineView::splitX(double x) const {
    auto first = std::upper_bound(bars_.begin(), bars_.end(), x,
                                  [](double px, const Bar& bar) { return px < bar.centre; });
    return first == bars_.end() ? width() : first->slotLeft;
}

void AudioTimelineView::invalidateWaves() {
    played_ = QPixmap();
    update();
}

void AudioTimelineView::invalidateOverlay() {
    overlay_ = QPixmap();
    update();
}

void AudioTimelineView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        invalidateWaves();
        invalidateOverlay();
    }
}

void AudioTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    played_ = QPixmap();
    overlay_ = QPixmap();
}

void AudioTimelineView::paintEvent(QPaintEvent* event) {
    if (width() > 1) {
        if (played_.isNull())
            paintWaves();
        if (overlay_.isNull())
            paintOverlay();
    }
    QPainter p(this);
    QRect dirty = event->rect();
    if (width() > 1) {
        const int split = static_cast<int>(std::round(splitX(playX())));
        double dpr = played_.devicePixelRatio();
        auto blit = [&](const QPixmap& picture, QRect part) {
            part &= dirty;
            if (part.isEmpty())
                return;
            p.drawPixmap(
                part, picture,
                QRectF(part.x() * dpr, part.y() * dpr, part.width() * dpr, part.height() * dpr));
        };
        blit(played_, QRect(0, 0, split, height()));
        blit(unplayed_, QRect(split, 0, width() - split, height()));
        blit(overlay_, rect());
    }
    paintStatus(p);
    paintPlayhead(p, height());
}

// Every bar of the row goes into four paths (peaks and levels, at normal speed and dimmed)
// and every block into one, so a remake fills a handful of paths instead of a few for
// each of hundreds of clips. The blocks and their centre lines are drawn once and copied
// into the second picture before the bars go on; bars stay 4.5 points inside the block's
// top, bottom and sides, so they need no clip to its rounded corners.
// The blocks and every bar are filled by the rounded-rectangle filler rather than as
// painter paths: a row of hundreds of clips and bars is otherwise several milliseconds of
// path rasterising. The blocks and their centre lines are drawn once and copied for the
// second picture before the bars go on; bars stay 4.5 points inside the block's top,
// bottom and sides, so they need no clip to its rounded corners.
void AudioTimelineView::paintWaves() {
    const double dpr = devicePixelRatioF();
    const double h = params_.trackHeight;
    const bool isDark = dark();
    QColor primary = palette().color(QPalette::WindowText);
    bool drawBars = envelope_ && (state_.kind == AudioTrackState::Kind::ready ||
                                  state_.kind == AudioTrackState::Kind::silent);
    const std::vector<TimelineBlock> blocks = this->blocks();
    std::vector<RoundedRect> shapes, centreLines;
    for (const TimelineBlock& block : blocks) {
        QRectF r = drawnBlockRect(block, h);
        shapes.push_back({r, 7});
        centreLines.push_back({QRectF(r.left(), h / 2 - 0.5, r.width(), 1), 0});
    }
    QImage played(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    played.setDevicePixelRatio(dpr);
    played.fill(Qt::transparent);
    fillRoundedRects(played, shapes, withAlpha(primary, isDark ? 0.10 : 0.07));
    fillRoundedRects(played, centreLines, withAlpha(primary, 0.18));
    QImage unplayed = played.copy();
    bars_.clear();
    if (drawBars) {
        WaveBars normal, dimmed;
        for (const TimelineBlock& block : blocks)
            addWaveform(block.clip.effectiveSpeed() == 1 ? normal : dimmed,
                        drawnBlockRect(block, h), block.clip);
        QColor hue = waveformHue(isDark);
        for (auto [bars, dim] : {std::pair{&normal, 1.0}, std::pair{&dimmed, 0.22}}) {
            fillRoundedRects(unplayed, bars->peaks, withAlpha(hue, 0.22 * dim));
            fillRoundedRects(played, bars->peaks, withAlpha(hue, 0.40 * dim));
            fillRoundedRects(unplayed, bars->rms, withAlpha(hue, 0.52 * dim));
            fillRoundedRects(played, bars->rms, withAlpha(hue, 1.0 * dim));
        }
        QFont font = this->font();
        font.setPixelSize(9);
        font.setWeight(QFont::DemiBold);
        for (QImage* image : {&played, &unplayed}) {
            QPainter p(image);
            p.setFont(font);
            p.setPen(secondaryLabel(palette()));
            for (const TimelineBlock& block : blocks) {
                QRectF r = drawnBlockRect(block, h);
                if (block.clip.effectiveSpeed() != 1 && r.width() > 74)
                    p.drawText(r, Qt::AlignCenter,
                               "silent · " + speedLabel(block.clip.effectiveSpeed()));
            }
        }
    }
    played_ = QPixmap::fromImage(std::move(played));
    unplayed_ = QPixmap::fromImage(std::move(unplayed));
}

// A bar is the rectangle (x, midY − hp, width, 2 hp) with corners min(hp, width / 2).
void AudioTimelineView::addWaveform(WaveBars& bars, const QRectF& r, const KeptRange& clip) {
    const double h = params_.trackHeight;
    const double floorDB = params_.displayFloorDB;
    int n = static_cast<int>(r.width() / kBarPitch);
    if (n < 2)
        n = 1;
    const double half = (h - 9) / 2;
    const double slot = r.width() / n;
    const double b = std::max(slot - 1.4, 1.2);
    const double inset = (slot - b) / 2;
    const double length = std::max(clip.end - clip.start, 0.001);
    auto bar = [&](double x, double hp) {
        return RoundedRect{QRectF(x, h / 2 - hp, b, 2 * hp), std::min(hp, b / 2)};
    };
    for (int i = 0; i < n; ++i) {
        AudioEnvelope::Levels levels =
            envelope_->levels(clip.start + length * i / n, clip.start + length * (i + 1) / n);
        double x = r.left() + static_cast<double>(i) / n * r.width() + inset;
        bars.peaks.push_back(bar(x, levelHalfHeight(levels.peak, floorDB, half)));
        bars.rms.push_back(bar(x, levelHalfHeight(levels.rms, floorDB, half)));
        bars_.push_back({x - inset, x + b / 2});
    }
}

void AudioTimelineView::paintOverlay() {
    overlay_ = transparentPicture(size(), devicePixelRatioF());
    QPainter p(&overlay_);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = params_.trackHeight;
    const double d = drawDuration();
    const ClipMap& map = mapping().map;
    if (!spans_.empty())
        paintReplacedSpans(p, blocks());
    // Cuts closer than a point merge into one mark. A mark under 3 points is a sliver of
    // the outline colour; wider ones are rounded, filled and outlined, all in one path.
    std::vector<std::pair<double, double>> spans;
    spans.reserve(cuts_.size());
    for (const SilenceSpan& cut : cuts_) {
        double x0 = std::clamp(map.collapsedOutputTime(cut.start), 0.0, d) / d * w;
        double x1 = std::clamp(map.collapsedOutputTime(cut.end), 0.0, d) / d * w;
        spans.emplace_back(x0, std::max(x1, x0 + 1.5));
    }
    QPainterPath slivers, marks;
    for (auto [x0, x1] : mergedRuns(std::move(spans), 1.0)) {
        if (x1 - x0 < 3)
            slivers.addRect(QRectF(x0, 1, x1 - x0, h - 2));
        else
            marks.addRoundedRect(QRectF(x0, 1, x1 - x0, h - 2), 3, 3);
    }
    QColor red = cutRed();
    p.fillPath(marks, withAlpha(red, 0.34));
    p.strokePath(marks, QPen(withAlpha(red, 0.85), 1));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(slivers, withAlpha(red, 0.85));
    p.setRenderHint(QPainter::Antialiasing, true);
    if (thresholdDB_) {
        double offset = thresholdOffset(*thresholdDB_, params_.displayFloorDB, (h - 9) / 2);
        strokeThresholdLines(p, w, h / 2, offset, withAlpha(thresholdOrange(dark()), 0.85));
    }
}

// Over clips at normal speed only: the spans are drawn into a picture of their own, clipped
// to the rectangles of the normal-speed blocks they cross, and that picture is then cut to
// the blocks' rounded shapes by one mask; so the veil never covers a sped clip or a gap.
void AudioTimelineView::paintReplacedSpans(QPainter& target,
                                           const std::vector<TimelineBlock>& blocks) {
    const double w = width();
    const double h = params_.trackHeight;
    const double dpr = devicePixelRatioF();
    QImage veilPicture(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    veilPicture.setDevicePixelRatio(dpr);
    veilPicture.fill(Qt::transparent);
    QImage mask = veilPicture.copy();
    std::vector<bool> veiled(blocks.size(), false);
    QPainter p(&veilPicture);
    p.setRenderHint(QPainter::Antialiasing);
    const bool isDark = dark();
    const QColor veil = isDark ? Qt::black : Qt::white;
    const QColor line = isDark ? Qt::white : Qt::black;
    const double a = isDark ? 0.40 : 0.42;
    const double b = isDark ? 0.22 : 0.32;
    const double d = drawDuration();
    for (const ReplacedAudioSpan& span : spans_) {
        double lo = std::min(span.outputStart, span.outputEnd);
        double hi = std::max(span.outputStart, span.outputEnd);
        double x0 = std::clamp(lo, 0.0, d) / d * w;
        double x1 = std::clamp(hi, 0.0, d) / d * w;
        if (!(x1 > x0))
            continue;
        double sw = std::max(x1 - x0, 1.5);
        double depth = span.level >= 0 ? 1 - std::min(span.level, 1.0) : 1;
        QRectF area(x0, 0, sw, h);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TimelineBlock& block = blocks[i];
            if (block.clip.speed && *block.clip.speed != 1)
                continue;
            QRectF r = drawnBlockRect(block, h);
            QRectF part = r.intersected(area);
            if (part.isEmpty())
                continue;
            veiled[i] = true;
            p.setClipRect(part);
            p.fillRect(area, withAlpha(veil, a * depth + b));
            p.strokePath(diagonalHatch(area, 5), QPen(withAlpha(line, depth * 0.13 + 0.07), 1));
            p.fillRect(QRectF(x0, 0, 1, h), withAlpha(line, 0.30));
            p.fillRect(QRectF(x0 + sw - 1, 0, 1, h), withAlpha(line, 0.30));
        }
    }
    std::vector<RoundedRect> shapes;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (veiled[i])
            shapes.push_back({drawnBlockRect(blocks[i], h), 7});
    fillRoundedRects(mask, shapes, Qt::black);
    p.setClipping(false);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    p.end();
    target.drawImage(0, 0, veilPicture);
}

void AudioTimelineView::paintStatus(QPainter& p) {
    QString text = statusText(state_);
    if (text.isEmpty())
        return;
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    p.setFont(font);
    QColor secondary = secondaryLabel(palette());
    QFontMetricsF metrics(font);
    double textW = metrics.horizontalAdvance(text);
    const double mid = height() / 2.0;
    if (state_.kind != AudioTrackState::Kind::analyzing) {
        p.setPen(secondary);
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignCenter, text);
        return;
    }
    const double indicator = 10;
    QSizeF size(10 + indicator + 7 + textW + 10, metrics.height() + 8);
    QRectF capsule(width() / 2.0 - size.width() / 2, mid - size.height() / 2, size.width(),
                   size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(palette().color(QPalette::Window), 0.72));
    p.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
    QPointF centre(capsule.left() + 10 + indicator / 2, mid);
    for (int i = 0; i < 8; ++i) {
        double angle = (i - spinnerStep_) * M_PI / 4;
        double fade = 0.25 + 0.75 * ((8 - i) % 8) / 8.0;
        p.setPen(QPen(withAlpha(secondary, secondary.alphaF() * fade), 1.4, Qt::SolidLine,
                      Qt::RoundCap));
        p.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * 2.2,
                   centre + QPointF(std::cos(angle), std::sin(angle)) * 4.8);
    }
    p.setPen(secondary);
    p.drawText(
        QRectF(capsule.left() + 10 + indicator + 7, capsule.top(), textW + 1, capsule.height()),
        Qt::AlignVCenter | Qt::AlignLeft, text);
    p.restore();
}

void AudioTimelineView::pointerPressed(QPointF pos) {
    if (onSeek_)
        onSeek_(timeAt(pos.x()), false);
}

void AudioTimelineView::pointerMoved(QPointF pos) {
    pointerPressed(pos);
}

void AudioTimelineView::pointerReleased(QPointF pos) {
    if (onSeek_)
        onSeek_(timeAt(pos.x()), true);
}

}  // namespace vm
