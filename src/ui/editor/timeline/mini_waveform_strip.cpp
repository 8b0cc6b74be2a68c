#include "ui/editor/timeline/mini_waveform_strip.h"

#include <QPainter>

#include <algorithm>

#include "ui/editor/timeline/waveform_drawing.h"
#include "ui/kit/editor_colors.h"

namespace vm {

MiniWaveformStrip::MiniWaveformStrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MiniWaveformStrip::setInputs(const AudioEnvelope* envelope,
                                  const std::vector<SilenceSpan>& cuts, double thresholdDB,
                                  double duration, double displayFloorDB) {
    envelope_ = envelope;
    cuts_ = cuts;
    thresholdDB_ = thresholdDB;
    duration_ = duration;
    floorDB_ = displayFloorDB;
    update();
}

void MiniWaveformStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const bool dark = isDarkAppearance(palette());
    QColor primary = palette().color(QPalette::WindowText);
    primary.setAlphaF(dark ? 0.10f : 0.07f);
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    p.fillPath(background, primary);
    if (!envelope_ || w <= 1 || duration_ <= 0.01)
        return;
    p.setClipPath(background);

    int n = static_cast<int>(w / 3);
    if (n < 2)
        n = 1;
    const double half = (h - 10) / 2;
    const double slot = w / n;
    const double b = std::max(slot - 1.2, 1.0);
    const double inset = (slot - b) / 2;
    QPainterPath peaks, rms;
    for (int i = 0; i < n; ++i) {
        AudioEnvelope::Levels levels =
            envelope_->levels(duration_ * i / n, duration_ * (i + 1) / n);
        double x = i * slot + inset;
        addLevelBar(peaks, x, h / 2, b, levelHalfHeight(levels.peak, floorDB_, half));
        addLevelBar(rms, x, h / 2, b, levelHalfHeight(levels.rms, floorDB_, half));
    }
    QColor hue = waveformHue(dark);
    hue.setAlphaF(0.28f);
    p.fillPath(peaks, hue);
    hue.setAlphaF(0.90f);
    p.fillPath(rms, hue);

    std::vector<std::pair<double, double>> spans;
    spans.reserve(cuts_.size());
    for (const SilenceSpan& cut : cuts_) {
        double x0 = cut.start / duration_ * w;
        spans.emplace_back(x0, std::max(cut.end / duration_ * w, x0 + 1.0));
    }
    QPainterPath marks;
    for (auto [x0, x1] : mergedRuns(std::move(spans), 1.0))
        marks.addRect(QRectF(x0, 0, x1 - x0, h));
    QColor red = cutRed();
    red.setAlphaF(0.38f);
    p.fillPath(marks, red);
    QColor orange = thresholdOrange(dark);
    orange.setAlphaF(0.90f);
    strokeThresholdLines(p, w, h / 2, thresholdOffset(thresholdDB_, floorDB_, half), orange);
}

}  // namespace vm
