// Reading and writing the event log of a one-hour recording: 120 pointer samples a
// second (432,000), 500 clicks and a few hundred keystrokes, through a real file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

#include "models/events_file.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

EventsFile oneHourLog() {
    constexpr double kDuration = 3600;
    constexpr int kSamples = 432000;
    EventsFile events;
    events.meta = {3024, 1964, 2, kDuration, Date::now(), 0.034};
    events.samples.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        double t = i / 120.0;
        events.samples.push_back(
            {t, 1512 + 1200 * std::sin(t * 0.7), 982 + 800 * std::cos(t * 0.43)});
    }
    for (int i = 0; i < 500; ++i) {
        double t = i * 7.2 + 0.3;
        events.clicks.push_back(
            {t, 1512 + 1200 * std::sin(t * 0.7), 982 + 800 * std::cos(t * 0.43)});
    }
    events.keystrokes.emplace();
    for (int i = 0; i < 300; ++i)
        events.keystrokes->push_back({i * 12.0 + 0.5, i % 3 == 0 ? "⌘S" : "A"});
    events.cursorShapes = std::vector<CursorShape>{{"cursors/0.png", 64, 64, 32, 32, 4, 4}};
    events.cursorTrack = std::vector<CursorSample>{{0, 0}};
    return events;
}

fs::path benchFile() {
    return fs::temp_directory_path() / ("vm-events-bench-" + std::to_string(::getpid()) + ".json");
}

void reportSize(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_WriteOneHourLog(benchmark::State& state) {
    const EventsFile events = oneHourLog();
    const fs::path file = benchFile();
    for (auto _ : state) {
        auto saved = events.save(file);
        if (!saved.ok())
            state.SkipWithError(saved.error().message.c_str());
    }
    reportSize(state, events.toJson());
    fs::remove(file);
}
BENCHMARK(BM_WriteOneHourLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOneHourLog(benchmark::State& state) {
    const EventsFile events = oneHourLog();
    const fs::path file = benchFile();
    if (!events.save(file).ok())
        state.SkipWithError("could not write the log");
    for (auto _ : state) {
        auto loaded = EventsFile::load(file);
        if (!loaded.ok())
            state.SkipWithError(loaded.error().message.c_str());
        benchmark::DoNotOptimize(loaded);
    }
    reportSize(state, events.toJson());
    fs::remove(file);
}
BENCHMARK(BM_ReadOneHourLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same text through the general document coder alone (a JSON tree of every sample),
// for comparison with the quick path that load() takes.
void BM_DecodeOneHourLogThroughJsonTree(benchmark::State& state) {
    const std::string text = oneHourLog().toJson();
    for (auto _ : state) {
        auto decoded = json::decodeDocument<EventsFile>(text);
        if (!decoded.ok())
            state.SkipWithError(decoded.error().message.c_str());
        benchmark::DoNotOptimize(decoded);
    }
    reportSize(state, text);
}
BENCHMARK(BM_DecodeOneHourLogThroughJsonTree)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vm

BENCHMARK_MAIN();
