#include "ui/editor/narration/take_waveform.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/editor/timeline/waveform_drawing.h"

namespace vm::TakeWaveform {

namespace {

// Output time to source time over the kept clips, for times that only grow: each lookup
// starts at the clip the one before it found, so a whole row walks the clips once.
class RisingSourceMap {
  public:
    explicit RisingSourceMap(const std::vector<KeptRange>& ranges) : ranges_(ranges) {}

    // The source time of `t`, and whether its clip plays at normal speed.
    std::pair<double, bool> map(double t) {
        if (ranges_.empty())
            return {t, true};
        while (index_ + 1 < ranges_.size() && outputStart_ + ranges_[index_].outputLength() < t) {
            outputStart_ += ranges_[index_].outputLength();
            ++index_;
        }
        const KeptRange& r = ranges_[index_];
        double speed = r.effectiveSpeed();
        double source = std::min(r.start + std::max(t - outputStart_, 0.0) * speed, r.end);
        return {source, speed == 1};
    }

  private:
    const std::vector<KeptRange>& ranges_;
    std::size_t index_ = 0;
    double outputStart_ = 0;
};

}  // namespace

std::vector<Bar> bars(const Input& in) {
    std::vector<Bar> out;
    const double w = in.size.width();
    const double h = in.size.height();
    const VoiceoverSegment& seg = *in.segment;
    const AudioEnvelope& envelope = *in.envelope;
    const double xe = in.map->collapsedOutputTime(seg.end) / in.outDur * in.trackWidth - in.left;
    const double usable = std::min(std::min(xe, w) - 2, w - 4);
    if (!(usable >= 1) || in.trackWidth <= 1 || !(envelope.duration > 0))
        return out;
    const int n = std::max(static_cast<int>(usable / 3), 1);
    const double step = usable / n;
    const double bw = std::max(step - 1.1, 1.0);
    const double inset = (step - bw) / 2;
    const double halfMax = std::max((h - 8) / 2, 1.0);
    const double playhead =
        std::min(in.outDur, std::max(in.currentTime, 0.0)) / in.outDur * in.trackWidth - in.left;

    RisingSourceMap sources(in.map->ranges());
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double bx = 2 + i * step;
        const double t0 = (in.left + bx) / in.trackWidth * in.outDur;
        const double t1 = (in.left + bx + step) / in.trackWidth * in.outDur;
        const auto [source0, normal] = sources.map(t0);
        const double source1 = sources.map(t1).first;
        const double s0 = std::clamp(source0, seg.start, std::max(seg.start, seg.end));
        const double s1 = std::clamp(source1, seg.start, std::max(seg.start, seg.end));
        const double f0 = s0 - seg.start + seg.fileOffset;
        const double f1 = s1 - seg.start + seg.fileOffset;
        if (f1 <= 0 || f0 >= envelope.duration)
            continue;
        AudioEnvelope::Levels levels =
            envelope.levels(std::max(f0, 0.0), std::min(f1, envelope.duration));
        Bar bar;
        bar.x = bx + inset;
        bar.width = bw;
        bar.peakHalf = levelHalfHeight(levels.peak, in.floorDB, halfMax);
        bar.rmsHalf = levelHalfHeight(levels.rms, in.floorDB, halfMax);
        if (!normal)
            bar.shade = Shade::dim;
        else
            bar.shade = bar.x + bw / 2 <= playhead ? Shade::played : Shade::ahead;
        out.push_back(bar);
    }
    return out;
}

void draw(QPainter& painter, const Input& input) {
    // Fill order: peak dim, RMS dim, peak ahead, peak played, RMS ahead, RMS played.
    constexpr double kOpacity[] = {0.08, 0.18, 0.24, 0.40, 0.62, 0.95};
    QPainterPath paths[6];
    const double mid = input.size.height() / 2;
    for (const Bar& bar : bars(input)) {
        int peak = bar.shade == Shade::dim ? 0 : bar.shade == Shade::ahead ? 2 : 3;
        int rms = bar.shade == Shade::dim ? 1 : bar.shade == Shade::ahead ? 4 : 5;
        addLevelBar(paths[peak], bar.x, mid, bar.width, bar.peakHalf);
        addLevelBar(paths[rms], bar.x, mid, bar.width, bar.rmsHalf);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        if (!paths[i].isEmpty())
            painter.fillPath(paths[i], QColor::fromRgbF(1, 1, 1, static_cast<float>(kOpacity[i])));
    }
    painter.restore();
}

}  // namespace vm::TakeWaveform
