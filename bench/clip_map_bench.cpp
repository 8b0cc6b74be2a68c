// Lookups of the clip map over an hour-long edit cut into many clips: the tracks ask for
// every drawn item, the camera path for every frame, the player for every frame.
#include <benchmark/benchmark.h>

#include <random>

#include "timeline/clip_map.h"

namespace vm {
namespace {

constexpr double kHour = 3600;

std::vector<KeptRange> hourOfClips(int count, bool overlapping) {
    std::vector<KeptRange> ranges;
    double step = kHour / count;
    for (int i = 0; i < count; ++i) {
        double start = i * step;
        double end = start + step * (overlapping ? 1.5 : 0.8);
        ranges.push_back(
            {Uuid::random(), start, end, i % 4 == 0 ? std::optional(2.0) : std::nullopt});
    }
    return ranges;
}

std::vector<double> probes(double span) {
    std::mt19937 engine(1);
    std::uniform_real_distribution<double> pick(0, span);
    std::vector<double> out(4096);
    for (double& t : out)
        t = pick(engine);
    return out;
}

void BM_Construct(benchmark::State& state) {
    auto ranges = hourOfClips(static_cast<int>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipMap(ranges, kHour));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Construct)->Arg(10)->Arg(1000)->Arg(10000);

void BM_OutputTime(benchmark::State& state) {
    ClipMap map(hourOfClips(static_cast<int>(state.range(0)), state.range(1) != 0), kHour);
    auto times = probes(kHour);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.outputTime(times[i++ & 4095]));
    state.SetLabel(map.disjoint() ? "disjoint" : "overlapping");
}
BENCHMARK(BM_OutputTime)->Args({10, 0})->Args({1000, 0})->Args({10000, 0})->Args({1000, 1});

void BM_CollapsedOutputTime(benchmark::State& state) {
    ClipMap map(hourOfClips(static_cast<int>(state.range(0)), false), kHour);
    auto times = probes(kHour);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.collapsedOutputTime(times[i++ & 4095]));
}
BENCHMARK(BM_CollapsedOutputTime)->Arg(10)->Arg(1000)->Arg(10000);

void BM_SourceTime(benchmark::State& state) {
    ClipMap map(hourOfClips(static_cast<int>(state.range(0)), false), kHour);
    auto times = probes(map.outputDuration());
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.sourceTime(times[i++ & 4095]));
}
BENCHMARK(BM_SourceTime)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace vm
