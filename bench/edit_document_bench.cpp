// Saving and opening the edit of an hour-long recording with many clips and segments.
// Every completed edit saves, on the main thread, so this bounds what an edit costs.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "models/edit_document.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

EditDocument largeEdit() {
    EditDocument d;
    d.keptRanges.emplace();
    d.textSegments.emplace();
    d.voiceovers.emplace();
    for (int i = 0; i < 1000; ++i) {
        double t = i * 3.6;
        d.zoomSegments.push_back({Uuid::random(), t, t + 2, 1.8, 640, 360});
        d.keptRanges->push_back({Uuid::random(), t, t + 3, std::nullopt});
        TextSegment text;
        text.id = Uuid::random();
        text.start = t;
        text.end = t + 1;
        text.text = "Caption number " + std::to_string(i);
        text.animation = TextAnimation::rise;
        d.textSegments->push_back(text);
        d.voiceovers->push_back({Uuid::random(), t, t + 3,
                                 "voiceover/take-" + Uuid::random().text() + ".m4a", 0.5, 3.2, 1,
                                 0});
    }
    d.style.emplace().setCameraStyle({});
    return d;
}

fs::path benchFolder() {
    fs::path folder = fs::temp_directory_path() / ("vm-edit-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void BM_WriteEdit(benchmark::State& state) {
    fs::path folder = benchFolder();
    EditDocument document = largeEdit();
    for (auto _ : state) {
        if (!writeEditDocument(folder, document))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(folder / kEditFileName)));
    fs::remove_all(folder);
}
BENCHMARK(BM_WriteEdit)->Unit(benchmark::kMillisecond);

void BM_ReadEdit(benchmark::State& state) {
    fs::path folder = benchFolder();
    if (!writeEditDocument(folder, largeEdit()))
        state.SkipWithError("write failed");
    for (auto _ : state) {
        auto document = readEditDocument(folder);
        if (!document)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(folder / kEditFileName)));
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm
