// Narration take writing: how long one 10 ms microphone chunk takes to hand to the take
// writer, and whether a 10-minute take loses any chunk while the encoder keeps up.
// The take is fed at N times the microphone's pace (the first argument, 4 when absent), so
// an encoder that keeps up here has N times the room it needs; the writer's queue holds
// 2.5 s of chunks at the microphone's pace, 1/N of that here. Run it on two cores:
// taskset -c 0,1 voiceover_bench 4
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"
#include "capture/voiceover_take_writer.h"

using namespace vm;

int main(int argc, char** argv) {
    const int speedUp = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    constexpr int kChunkFrames = 480;       // 10 ms at 48 kHz
    constexpr int kChunks = 10 * 60 * 100;  // 10 minutes
    const int64_t paceNs = 10'000'000 / speedUp;
    auto path = std::filesystem::temp_directory_path() / "vellomark-voiceover-bench.m4a";
    auto writer = VoiceoverTakeWriter::create(path);
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().message.c_str());
        return 1;
    }
    AudioChunk chunk;
    chunk.channels = 1;
    chunk.samples.resize(kChunkFrames);
    std::vector<double> appendMicroseconds;
    appendMicroseconds.reserve(kChunks);
    const int64_t startNs = monotonicNanoseconds();
    for (int i = 0; i < kChunks; ++i) {
        for (int f = 0; f < kChunkFrames; ++f)
            chunk.samples[size_t(f)] = 0.3f * float((i * kChunkFrames + f) % 97) / 97.0f;
        chunk.ptsNs = startNs + int64_t(i) * 10'000'000;
        auto before = std::chrono::steady_clock::now();
        if (!(*writer)->append(chunk)) {
            std::fprintf(stderr, "the writer failed\n");
            return 1;
        }
        auto after = std::chrono::steady_clock::now();
        appendMicroseconds.push_back(
            std::chrono::duration<double, std::micro>(after - before).count());
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(startNs + int64_t(i + 1) * paceNs)));
    }
    auto finishBefore = std::chrono::steady_clock::now();
    bool finished = (*writer)->finish();
    double finishMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - finishBefore)
            .count();
    std::sort(appendMicroseconds.begin(), appendMicroseconds.end());
    auto at = [&](double q) {
        return appendMicroseconds[size_t(q * (appendMicroseconds.size() - 1))];
    };
    std::printf("append 10 ms chunk: median %.1f µs, 99th %.1f µs, max %.1f µs\n", at(0.5),
                at(0.99), appendMicroseconds.back());
    std::printf(
        "10-minute take at %d× pace: %lld dropped chunks, %.1f s written, finish %.0f ms, %s\n",
        speedUp, static_cast<long long>((*writer)->droppedBuffers()), (*writer)->writtenSeconds(),
        finishMs, finished ? "complete" : "NOT complete");
    std::filesystem::remove(path);
    return finished && (*writer)->droppedBuffers() == 0 ? 0 : 1;
}
