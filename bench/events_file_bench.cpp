// Reading and writing the event log of a one-hour recording: 120 pointer samples a
// second (432,000), 500 clicks and a few hundred keystrokes, through a real file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "one_hour_events.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

fs::path benchFile() {
    return fs::temp_directory_path() / ("vm-events-bench-" + std::to_string(::getpid()) + ".json");
}

void reportSize(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_WriteOneHourLog(benchmark::State& state) {
    const EventsFile events = bench::oneHourLog();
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
    const EventsFile events = bench::oneHourLog();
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
    const std::string text = bench::oneHourLog().toJson();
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
