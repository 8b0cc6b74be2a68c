// The segment track with 200 segments on a 1,200-point row: its layout with a hit test
// (done at every pointer event), and one paint of the whole track.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "ui/editor/timeline/segment_track.h"
#include "ui/editor/timeline/segment_track_view.h"

namespace {

using namespace vm;

constexpr SegmentTrackParams kParams{40, 0.4, 15, false, true};

// 200 segments of 0.5 to 3.5 s spread over 300 s, overlapping in a few lanes.
std::vector<SegmentSpan> segments() {
    std::vector<SegmentSpan> spans;
    for (int i = 0; i < 200; ++i) {
        double start = i * 1.45;
        spans.push_back({Uuid::random(), start, start + 0.5 + (i % 7) * 0.5});
    }
    return spans;
}

TimelineMapping mapping() {
    return {ClipMap({{Uuid::random(), 0, 300, {}}}, 300), 300};
}

void LayoutAndHitTest(benchmark::State& state) {
    const std::vector<SegmentSpan> spans = segments();
    const TimelineMapping m = mapping();
    double x = 0;
    for (auto _ : state) {
        SegmentTrackGeometry g(spans, m, 1200, kParams);
        benchmark::DoNotOptimize(g.hit(x, 20));
        x = x > 1190 ? 0 : x + 7;
    }
}
BENCHMARK(LayoutAndHitTest)->Unit(benchmark::kMicrosecond);

void PaintTrack(benchmark::State& state) {
    SegmentTrackView::Look look{"", 10, [](std::size_t i, bool selected) {
                                    SegmentPillFace face;
                                    face.top = QColor::fromRgbF(0.45f, 0.5f, 0.58f);
                                    face.bottom = QColor::fromRgbF(0.45f, 0.5f, 0.58f, 0.82f);
                                    face.strokeOpacity = selected ? 0.9 : 0.15;
                                    face.symbol = "captions.bubble";
                                    face.text = QString("Caption %1").arg(i);
                                    return face;
                                }};
    SegmentTrackView view(kParams, look);
    std::vector<SegmentSpan> spans = segments();
    view.setSelectedID(spans[100].id);
    view.setSegments(spans, mapping());
    view.resize(1200, view.height());
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintTrack)->Unit(benchmark::kMillisecond);

}  // namespace
