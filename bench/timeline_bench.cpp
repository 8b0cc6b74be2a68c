// The timeline engine's work on the editor's main thread for a one-hour recording: building
// the camera path and looking it up for every output frame, proposing the initial zooms,
// planning the silence cut and finding the idle stretches. Each reported in milliseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

#include "timeline/camera_timeline.h"
#include "timeline/idle_trimmer.h"
#include "timeline/silence_detector.h"

namespace vm {
namespace {

constexpr double kHour = 3600;
constexpr int kSamplesPerSecond = 120;
constexpr int kClicks = 500;

// 432,000 pointer samples that wander, rest and now and then draw a circle; 500 clicks and
// 2,000 keystrokes spread over the hour.
EventsFile hourOfEvents() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> unit(0, 1);
    EventsFile events;
    events.meta.pixelWidth = 2880;
    events.meta.pixelHeight = 1800;
    events.meta.duration = kHour;
    double x = 1440;
    double y = 900;
    double circleUntil = -1;
    double circleStart = 0;
    const int count = static_cast<int>(kHour) * kSamplesPerSecond;
    events.samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSamplesPerSecond;
        if (t > circleUntil && unit(rng) < 0.0005) {
            circleStart = t;
            circleUntil = t + 1.5;
        }
        if (t <= circleUntil) {
            const double a = 2 * std::numbers::pi * (t - circleStart) / 1.5;
            events.samples.push_back({t, x + 150 * std::cos(a), y + 150 * std::sin(a)});
            continue;
        }
        if (unit(rng) < 0.7) {
            x = std::clamp(x + (unit(rng) - 0.5) * 40, 200.0, 2680.0);
            y = std::clamp(y + (unit(rng) - 0.5) * 40, 200.0, 1600.0);
        }
        events.samples.push_back({t, x, y});
    }
    for (int i = 0; i < kClicks; ++i)
        events.clicks.push_back({unit(rng) * kHour, x, y});
    std::sort(events.clicks.begin(), events.clicks.end(),
              [](const ClickEvent& a, const ClickEvent& b) { return a.t < b.t; });
    std::vector<KeyEvent> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back({unit(rng) * kHour, "A"});
    events.keystrokes = keys;
    return events;
}

const EventsFile& events() {
    static const EventsFile log = hourOfEvents();
    return log;
}

// 200 clips with cuts between them, a quarter of them at double speed.
std::vector<KeptRange> hourOfClips() {
    std::vector<KeptRange> ranges;
    const double step = kHour / 200;
    for (int i = 0; i < 200; ++i) {
        ranges.push_back({Uuid::random(), i * step, i * step + step * 0.85,
                          i % 4 == 0 ? std::optional(2.0) : std::nullopt});
    }
    return ranges;
}

void BM_CameraTimelineConstruction(benchmark::State& state) {
    const auto zooms = CameraTimeline::autoSegments(events(), ZoomSettings{});
    std::optional<std::vector<KeptRange>> ranges;
    if (state.range(0) != 0)
        ranges = hourOfClips();
    for (auto _ : state)
        benchmark::DoNotOptimize(CameraTimeline(events(), zooms, ranges));
    state.counters["zooms"] = static_cast<double>(zooms.size());
}
BENCHMARK(BM_CameraTimelineConstruction)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("clips")
    ->Unit(benchmark::kMillisecond);

// One lookup for every frame of the hour at 60 frames a second, in random order.
void BM_CameraLookupEveryFrameOfAnHour(benchmark::State& state) {
    const CameraTimeline path(events(), CameraTimeline::autoSegments(events(), ZoomSettings{}),
                              hourOfClips());
    std::vector<double> times;
    for (int k = 0; k < static_cast<int>(kHour) * 60; ++k)
        times.push_back(k / 60.0);
    std::shuffle(times.begin(), times.end(), std::mt19937(1));
    for (auto _ : state) {
        double sum = 0;
        for (double t : times)
            sum += path.camera(t).scale;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(times.size()));
}
BENCHMARK(BM_CameraLookupEveryFrameOfAnHour)->Unit(benchmark::kMillisecond);

void BM_InitialZoomSegments(benchmark::State& state) {
    std::size_t count = 0;
    for (auto _ : state) {
        auto zooms = CameraTimeline::initialZoomSegments(events(), ZoomSettings{});
        count = zooms.size();
        benchmark::DoNotOptimize(zooms);
    }
    state.counters["zooms"] = static_cast<double>(count);
}
BENCHMARK(BM_InitialZoomSegments)->Unit(benchmark::kMillisecond);

// An hour of speech-like levels at 50 hops a second: voiced phrases of 0.5 to 6 s between
// pauses of 0.1 to 3 s.
AudioEnvelope hourOfSpeech() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const auto hops = static_cast<std::size_t>(kHour * 50);
    std::vector<float> rms(hops);
    std::size_t i = 0;
    while (i < hops) {
        const auto pause = static_cast<std::size_t>((0.1 + unit(rng) * 2.9) * 50);
        for (std::size_t k = 0; k < pause && i < hops; ++k)
            rms[i++] = static_cast<float>(-70 + unit(rng) * 10);
        const auto phrase = static_cast<std::size_t>((0.5 + unit(rng) * 5.5) * 50);
        for (std::size_t k = 0; k < phrase && i < hops; ++k)
            rms[i++] = static_cast<float>(-30 + unit(rng) * 20);
    }
    return AudioEnvelope(50, kHour, rms, rms);
}

void BM_SilencePlan(benchmark::State& state) {
    const auto envelope = hourOfSpeech();
    const auto clips = hourOfClips();
    const SilenceOptions options{envelope.suggestedThresholdDB(), 0.4, 0.15};
    std::size_t cuts = 0;
    for (auto _ : state) {
        auto plan = SilenceDetector::plan(clips, kHour, envelope, options);
        cuts = plan.cuts.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["cuts"] = static_cast<double>(cuts);
}
BENCHMARK(BM_SilencePlan)->Unit(benchmark::kMillisecond);

void BM_IdleTrimmer(benchmark::State& state) {
    std::size_t ranges = 0;
    for (auto _ : state) {
        auto active = IdleTrimmer::activeRanges(events(), 2, 0.3);
        ranges = active.size();
        benchmark::DoNotOptimize(active);
    }
    state.counters["ranges"] = static_cast<double>(ranges);
}
BENCHMARK(BM_IdleTrimmer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm

BENCHMARK_MAIN();
