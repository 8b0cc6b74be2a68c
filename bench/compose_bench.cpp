// Cost of composing one output frame from a 2880 × 1800 screen frame with the look of a new
// project while a zoom is ramping in (pointer, a click ripple and keystrokes on screen), at the
// 1920 × 1080 canvas of the "Fast" export and at the 2560 × 1600 default canvas. The argument
// is the number of threads that share each frame's pixel work (1, 2 and one per core; run it
// as `taskset -c 0,1 …` for two cores). Wall-clock milliseconds per frame.
//
// The `decoded` cases start one step earlier, from the 2880 × 1800 yuv420p picture a software
// H.264 or HEVC decoder hands out, and compose it at 2560 × 1600: `decoded/planes` gives the
// planes to the composer, which converts only the pixels the screen's resample reads, as the
// preview and the export do with an upright picture drawn at full size; `decoded/wholeImage`
// converts the picture whole into a reused colour image first and composes that, as the
// preview does with a picture it has to turn (before the turn). `decoded/redactionLater` is
// `planes` with a blurred region later in the edit, which must cost nothing until it shows;
// `decoded/redacting` the same while the region is on screen (the frame converted whole and
// the region blurred).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "image/image_recycler.h"
#include "image/pixels.h"
#include "image/yuv_convert.h"
#include "render/frame_composer.h"

namespace vm {
namespace {

image::ThreadPool& poolWith(int threads) {
    static std::map<int, std::unique_ptr<image::ThreadPool>> pools;
    auto& pool = pools[threads];
    if (!pool)
        pool = std::make_unique<image::ThreadPool>(threads);
    return *pool;
}

EventsFile recording() {
    EventsFile events;
    events.meta.pixelWidth = 2880;
    events.meta.pixelHeight = 1800;
    events.meta.scale = 2;
    events.meta.duration = 10;
    for (int i = 0; i <= 1200; ++i) {
        const double t = i / 120.0;
        events.samples.push_back({t, 1400 + 600 * std::sin(t), 900 + 300 * std::cos(1.3 * t)});
    }
    events.clicks.push_back({2.9, 1500, 1000});
    events.keystrokes = std::vector<KeyEvent>{{2.5, "⌘C"}, {2.7, "⌘V"}, {2.9, "Return"}};
    return events;
}

QImage screenFrame() {
    QImage frame = image::makeColorImage(2880, 1800);
    std::mt19937 random(9);
    auto* pixels = reinterpret_cast<uint32_t*>(frame.bits());
    for (qsizetype i = 0; i < qsizetype(2880) * 1800; ++i)
        pixels[i] = 0xff000000u | (random() & 0xffffff);
    return frame;
}

// A decoded picture's planes: noise in luma and chroma, rows padded as a decoder pads them.
struct DecodedPicture {
    static constexpr int kWidth = 2880, kHeight = 1800, kStride = 2944;
    std::vector<uint8_t> y, u, v;

    DecodedPicture()
        : y(size_t(kStride) * kHeight), u(size_t(kStride / 2) * kHeight / 2), v(u.size()) {
        std::mt19937 random(9);
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& sample : *plane)
                sample = static_cast<uint8_t>(16 + random() % 220);
    }

    image::YuvFrameView view() const {
        image::YuvFrameView frame;
        frame.layout = image::ChromaLayout::yuv420p;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.y = y.data();
        frame.yStride = kStride;
        frame.u = u.data();
        frame.uStride = kStride / 2;
        frame.v = v.data();
        frame.vStride = kStride / 2;
        return frame;
    }
};

ComposeSettings rampingZoom(bool fastPreset) {
    ComposeSettings settings = ComposeSettings::newProject();
    if (fastPreset) {
        settings.aspect = CanvasAspect::wide;
        settings.resolutionCap = 1920;
    }
    ZoomSegment zoom;
    zoom.start = 2.5;
    zoom.end = 8;
    zoom.scale = 1.8;
    settings.zoomSegments = {zoom};
    return settings;
}

constexpr double kRamping = 2.95;  // the zoom is still ramping in at this time

void compose(benchmark::State& state, bool fastPreset) {
    const ComposeSettings settings = rampingZoom(fastPreset);
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt,
                                              poolWith(static_cast<int>(state.range(0))));
    const QImage frame = screenFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(composer->compose(frame, nullptr, kRamping));
    state.counters["canvasW"] = composer->canvasW();
    state.counters["canvasH"] = composer->canvasH();
}

enum class Redaction { none, later, now };

void decoded(benchmark::State& state, bool convertWhole, Redaction redaction = Redaction::none) {
    image::ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    ComposeSettings settings = rampingZoom(false);
    if (redaction != Redaction::none) {
        BlurRegion region;
        region.start = redaction == Redaction::now ? 2 : 9;
        region.end = redaction == Redaction::now ? 4 : 10;
        region.x = 1000;
        region.y = 700;
        region.width = 400;
        region.height = 300;
        settings.blurRegions = {region};
    }
    const auto composer = FrameComposer::make(recording(), settings, std::nullopt, pool);
    const DecodedPicture picture;
    const image::YuvFrameView planes = picture.view();
    const image::ImageRecycler buffers(6);
    for (auto _ : state) {
        if (convertWhole) {
            QImage screen = buffers.colorImage(planes.width, planes.height);
            image::yuvToBgra(planes, screen.bits(), screen.bytesPerLine(), pool);
            benchmark::DoNotOptimize(composer->compose(screen, nullptr, kRamping));
        } else {
            benchmark::DoNotOptimize(composer->compose(planes, nullptr, kRamping));
        }
    }
    state.counters["canvasW"] = composer->canvasW();
    state.counters["canvasH"] = composer->canvasH();
}

void threadArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2)->Arg(static_cast<int>(std::thread::hardware_concurrency()));
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(compose, canvas1920x1080, true)->Apply(threadArgs);
BENCHMARK_CAPTURE(compose, canvas2560x1600, false)->Apply(threadArgs);
BENCHMARK_CAPTURE(decoded, planes, false)->Apply(threadArgs);
BENCHMARK_CAPTURE(decoded, wholeImage, true)->Apply(threadArgs);
BENCHMARK_CAPTURE(decoded, redactionLater, false, Redaction::later)->Apply(threadArgs);
BENCHMARK_CAPTURE(decoded, redacting, false, Redaction::now)->Apply(threadArgs);

}  // namespace
}  // namespace vm
