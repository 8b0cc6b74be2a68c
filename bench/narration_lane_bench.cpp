// The narration lane with 60 takes over a 300 s recording on a 1,200-point lane, each with
// its level envelope: the layout with a hit test (done at every pointer event), one paint of
// the whole lane with every waveform, and the repaint of the strip a playhead step touches.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>

#include "ui/editor/narration/voiceover_lane.h"
#include "ui/editor/narration/voiceover_timeline_view.h"

namespace {

using namespace vm;

// Takes of 2 to 8 s every 5 s, a few overlapping, each with a file of its own.
std::vector<VoiceoverSegment> takes() {
    std::vector<VoiceoverSegment> segments;
    for (int i = 0; i < 60; ++i) {
        VoiceoverSegment s;
        s.id = Uuid::random();
        s.start = i * 5.0;
        s.end = s.start + 2 + (i % 4) * 2;
        s.file = "voiceover/take-" + std::to_string(i) + ".m4a";
        s.fileDuration = s.end - s.start + 1;
        s.originalVolume = i % 3 == 0 ? 0.25 : 0;
        segments.push_back(s);
    }
    return segments;
}

std::map<std::string, AudioEnvelope> envelopes(const std::vector<VoiceoverSegment>& segments) {
    std::map<std::string, AudioEnvelope> out;
    for (const VoiceoverSegment& s : segments) {
        std::size_t hops = static_cast<std::size_t>(*s.fileDuration * 50);
        std::vector<float> peak(hops), rms(hops);
        for (std::size_t h = 0; h < hops; ++h) {
            peak[h] = static_cast<float>(-40 + 34 * std::abs(std::sin(h * 0.21)));
            rms[h] = peak[h] - 9;
        }
        out.emplace(*s.file, AudioEnvelope(50, *s.fileDuration, peak, rms));
    }
    return out;
}

TimelineMapping mapping() {
    return {ClipMap({{Uuid::random(), 0, 120, {}},
                     {Uuid::random(), 125, 200, 2.0},
                     {Uuid::random(), 200, 300, {}}},
                    300),
            300};
}

void LayoutAndHitTest(benchmark::State& state) {
    const std::vector<VoiceoverSegment> segments = takes();
    const TimelineMapping m = mapping();
    double x = 0;
    for (auto _ : state) {
        VoiceoverLaneGeometry g(segments, m, 1200, 40);
        benchmark::DoNotOptimize(g.hit(x, 20));
        x = x > 1190 ? 0 : x + 7;
    }
}
BENCHMARK(LayoutAndHitTest)->Unit(benchmark::kMicrosecond);

struct Lane {
    Lane() : segments(takes()), levels(envelopes(segments)) {
        view.setEnvelopes(&levels);
        view.setSegments(segments, mapping());
        view.setSelectedID(segments[30].id);
        view.setCurrentTime(100);
        view.resize(1200, view.height());
    }
    std::vector<VoiceoverSegment> segments;
    std::map<std::string, AudioEnvelope> levels;
    VoiceoverTimelineView view;
};

void PaintLane(benchmark::State& state) {
    Lane lane;
    QImage image(lane.view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        lane.view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintLane)->Unit(benchmark::kMillisecond);

// One 1/30 s playhead step during playback repaints a strip a few points wide.
void PaintPlayheadStrip(benchmark::State& state) {
    Lane lane;
    QImage image(lane.view.size(), QImage::Format_ARGB32_Premultiplied);
    const auto g = lane.view.geometry();
    const int x = static_cast<int>(g.playheadX(100));
    const QRegion strip(QRect(x - 4, 0, 14, lane.view.height()));
    for (auto _ : state) {
        lane.view.render(&image, QPoint(), strip);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintPlayheadStrip)->Unit(benchmark::kMicrosecond);

}  // namespace
