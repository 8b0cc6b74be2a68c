// Per-frame cost of the imaging kernels at the composer's sizes, on one thread and on all
// cores (the benchmark argument is the thread count). Times are wall-clock per frame.
#include <benchmark/benchmark.h>

#include <QPainter>

#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "image/blur.h"
#include "image/pixellate.h"
#include "image/pixels.h"
#include "image/resample.h"
#include "image/swscale_converter.h"
#include "image/yuv_convert.h"

namespace vm::image {
namespace {

ThreadPool& poolWith(int threads) {
    static std::map<int, std::unique_ptr<ThreadPool>> pools;
    auto& pool = pools[threads];
    if (!pool)
        pool = std::make_unique<ThreadPool>(threads);
    return *pool;
}

void threadArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(static_cast<int>(std::thread::hardware_concurrency()));
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// A screen-like picture: noise under a few flat windows.
QImage screenPicture(int width, int height) {
    QImage image = makeColorImage(width, height);
    std::mt19937 random(3);
    auto* pixels = reinterpret_cast<uint32_t*>(image.bits());
    for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
        pixels[i] = 0xff000000u | (random() & 0xffffff);
    QPainter painter(&image);
    painter.fillRect(width / 8, height / 8, width / 2, height / 2, QColor(240, 240, 245));
    return image;
}

void blurCanvas(benchmark::State& state, double sigma) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    const QImage original = screenPicture(2560, 1600);
    QImage image = original.copy();
    for (auto _ : state)
        gaussianBlur(image, sigma, pool);
}
BENCHMARK_CAPTURE(blurCanvas, sigma3_2560x1600, 3.0)->Apply(threadArgs);
BENCHMARK_CAPTURE(blurCanvas, sigma32_2560x1600, 32.0)->Apply(threadArgs);

void blurWebcam(benchmark::State& state) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    QImage image = screenPicture(1280, 720);
    for (auto _ : state)
        gaussianBlur(image, 1280 / 55.0, pool);
}
BENCHMARK(blurWebcam)->Apply(threadArgs);

void pixellateCanvas(benchmark::State& state) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    QImage image = screenPicture(2560, 1600);
    for (auto _ : state)
        pixellate(image, image.rect(), 24.0, pool);
}
BENCHMARK(pixellateCanvas)->Apply(threadArgs);

// Zoom 1.6 about an off-centre point of a 2880 × 1800 screen frame, straight into the video
// rectangle of the canvas through the rounded-corner mask.
void zoomAndFit(benchmark::State& state, int canvasW, int canvasH, QRectF videoRect) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    const QImage source = screenPicture(2880, 1800);
    QImage canvas = makeColorImage(canvasW, canvasH, 0xff202030);
    QImage mask = makeMask(canvasW, canvasH);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(videoRect, 20, 20);
    }
    const double z = 1.6;
    const QRectF from(700.3, 410.7, 2880 / z, 1800 / z);
    for (auto _ : state)
        resampleInto(canvas, videoRect, source, from, &mask, pool);
}
BENCHMARK_CAPTURE(zoomAndFit, to1920x1080, 1920, 1080, QRectF(216.96, 75.6, 1486.08, 928.8))
    ->Apply(threadArgs);
BENCHMARK_CAPTURE(zoomAndFit, to2560x1600, 2560, 1600, QRectF(179.2, 112, 2201.6, 1376))
    ->Apply(threadArgs);

struct Nv12Frame {
    int width = 2880, height = 1800;
    std::vector<uint8_t> luma, chroma;
    Nv12Frame() {
        std::mt19937 random(5);
        luma.resize(size_t(width) * height);
        chroma.resize(size_t(width) * height / 2);
        for (auto& v : luma)
            v = static_cast<uint8_t>(16 + random() % 220);
        for (auto& v : chroma)
            v = static_cast<uint8_t>(16 + random() % 225);
    }
    YuvFrameView view() const {
        return {ChromaLayout::nv12,
                width,
                height,
                luma.data(),
                width,
                chroma.data(),
                width,
                nullptr,
                0};
    }
};

void nv12Ours(benchmark::State& state) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    const Nv12Frame frame;
    QImage image = makeColorImage(frame.width, frame.height);
    for (auto _ : state)
        yuvToBgra(frame.view(), image.bits(), image.bytesPerLine(), pool);
}
BENCHMARK(nv12Ours)->Apply(threadArgs);

// The export's screen step from a decoded frame: the whole 2880 × 1800 frame fitted into
// the 2560 × 1600 canvas (zoom 1), or zoomed 1.6, converting only the pixels read.
void decodedZoomAndFit(benchmark::State& state, double z) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    const Nv12Frame frame;
    const QRectF videoRect(179.2, 112, 2201.6, 1376);
    QImage canvas = makeColorImage(2560, 1600, 0xff202030);
    QImage mask = makeMask(2560, 1600);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(videoRect, 20, 20);
    }
    const QRectF from(z > 1 ? 700.3 : 0, z > 1 ? 410.7 : 0, 2880 / z, 1800 / z);
    for (auto _ : state)
        resampleInto(canvas, videoRect, frame.view(), from, &mask, pool);
}
BENCHMARK_CAPTURE(decodedZoomAndFit, zoom1, 1.0)->Apply(threadArgs);
BENCHMARK_CAPTURE(decodedZoomAndFit, zoom1_6, 1.6)->Apply(threadArgs);

// A finished 2560 × 1600 canvas to the encoder's 4:2:0.
void canvasToYuv420(benchmark::State& state) {
    ThreadPool& pool = poolWith(static_cast<int>(state.range(0)));
    const QImage canvas = screenPicture(2560, 1600);
    std::vector<uint8_t> planes(size_t(2560) * 1600 * 3 / 2);
    const YuvPlanes target{
        planes.data(), 2560, planes.data() + 2560 * 1600, 1280, planes.data() + 2560 * 1600 * 5 / 4,
        1280};
    for (auto _ : state)
        bgraToYuv420(canvas.constBits(), canvas.bytesPerLine(), 2560, 1600, target, pool);
}
BENCHMARK(canvasToYuv420)->Apply(threadArgs);

void nv12Swscale(benchmark::State& state) {
    const Nv12Frame frame;
    SwscaleConverter converter(ChromaLayout::nv12, frame.width, frame.height,
                               static_cast<int>(state.range(0)));
    if (!converter.valid()) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    QImage image = makeColorImage(frame.width, frame.height);
    for (auto _ : state)
        converter.convert(frame.view(), image.bits(), static_cast<int>(image.bytesPerLine()));
}
BENCHMARK(nv12Swscale)->Apply(threadArgs);

}  // namespace
}  // namespace vm::image

BENCHMARK_MAIN();
