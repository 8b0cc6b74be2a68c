// Paint time of the clip row and the audio row, 1,200 points wide, for a two-hour
// recording cut into 200 clips (every fifth at 2×) with a 16-still filmstrip, a pending
// silence plan and narration spans. A cold paint remakes the row's cached pictures (the
// clips changed); a warm paint follows a playhead move. Prints medians in milliseconds.
// Run under the offscreen platform; pin to one core with `taskset -c 0`.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/editor/timeline/audio_timeline_view.h"
#include "ui/editor/timeline/clips_timeline_view.h"

namespace {

using namespace vm;

constexpr double kDuration = 2 * 3600;
constexpr int kClips = 200;
constexpr int kWidth = 1200;
constexpr int kRuns = 60;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 200 clips over the recording with 4 s gaps; `shift` moves every cut a little, so two
// sets differ and force the rows to remake their pictures.
std::vector<KeptRange> clips(double shift) {
    std::vector<KeptRange> out;
    double step = kDuration / kClips;
    for (int i = 0; i < kClips; ++i) {
        std::optional<double> speed;
        if (i % 5 == 4)
            speed = 2.0;
        out.push_back({Uuid::random(), i * step + shift, (i + 1) * step - 4, speed});
    }
    return out;
}

AudioEnvelope speechLikeEnvelope() {
    const double hops = 50;
    std::size_t n = static_cast<std::size_t>(kDuration * hops);
    std::vector<float> peak(n), rms(n);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / hops;
        double voiced = std::sin(t * 0.7) + std::sin(t * 2.3) > 0.2 ? 1 : 0;
        rms[i] = static_cast<float>(voiced ? -24 + 6 * std::sin(t * 9) : -62);
        peak[i] = rms[i] + 9;
    }
    return AudioEnvelope(hops, kDuration, peak, rms);
}

std::vector<QImage> filmstrip() {
    std::vector<QImage> stills;
    for (int i = 0; i < 16; ++i) {
        QImage still(240, 150, QImage::Format_ARGB32_Premultiplied);
        still.fill(QColor::fromHsv(i * 22, 160, 200));
        QPainter p(&still);
        p.fillRect(20 + i * 10, 30, 60, 40, Qt::white);
        stills.push_back(still);
    }
    return stills;
}

double timeMs(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void report(const char* name, QWidget& row, const std::function<void(int)>& coldChange,
            const std::function<void(int)>& playheadMove) {
    QImage target(row.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> cold, warm;
    for (int i = 0; i < kRuns; ++i) {
        coldChange(i);
        cold.push_back(timeMs([&] { row.render(&target); }));
        playheadMove(i);
        warm.push_back(timeMs([&] { row.render(&target); }));
    }
    std::printf("%-10s cold paint %.2f ms   paint after a playhead move %.3f ms  (medians of %d)\n",
                name, median(cold), median(warm), kRuns);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<KeptRange> sets[2] = {clips(0), clips(1)};
    const double output = ClipMap(sets[0], kDuration).outputDuration();

    ClipsTimelineView clipRow({46, {0.3, 15}});
    clipRow.resize(kWidth, 46);
    clipRow.setFilmstrip(filmstrip());
    clipRow.setSelectedID(sets[0][10].id);
    report(
        "clip row", clipRow, [&](int i) { clipRow.setClips(sets[i % 2], kDuration); },
        [&](int i) { clipRow.setCurrentTime(output * (i + 0.5) / kRuns); });

    AudioEnvelope envelope = speechLikeEnvelope();
    AudioTimelineView audioRow({42, -58});
    audioRow.resize(kWidth, 42);
    audioRow.setAudio(&envelope, {AudioTrackState::Kind::ready, 1});
    SilencePlan plan = SilenceDetector::plan(sets[0], kDuration, envelope, {});
    if (!std::getenv("NO_CUTS"))
        audioRow.setPendingCuts(plan.cuts);
    audioRow.setThresholdDB(-38);
    std::vector<ReplacedAudioSpan> spans;
    for (int i = 0; i < 20; ++i)
        spans.push_back({output * i / 20, output * i / 20 + 60, 0.25});
    if (!std::getenv("NO_SPANS"))
        audioRow.setReplacedSpans(spans);
    report(
        "audio row", audioRow, [&](int i) { audioRow.setClips(sets[i % 2], kDuration); },
        [&](int i) { audioRow.setCurrentTime(output * (i + 0.5) / kRuns); });
    std::printf("(%zu pending cuts, %d clips, %.0f s of output)\n", plan.cuts.size(), kClips,
                output);
    return 0;
}
