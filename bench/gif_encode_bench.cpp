// Cost of reducing one 900×562 GIF frame to its palette (GifWriter::encode: the changed
// rectangle, libimagequant's palette, the dithered remap) on one thread: a frame that
// changed everywhere (a zoom, a scroll), one where only the pointer moved, and one that did
// not change at all (a still stretch of the recording).
#include <benchmark/benchmark.h>

#include <QLinearGradient>
#include <QPainter>

#include "image/gif_writer.h"

namespace vm::image {
namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 562;

// A desktop-like picture: a gradient wallpaper under flat windows with lines of "text",
// shifted right by `shift` pixels.
QImage desktop(int shift) {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient wallpaper(0, 0, kWidth, kHeight);
    wallpaper.setColorAt(0, QColor(40, 70, 140));
    wallpaper.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), wallpaper);
    painter.translate(shift, 0);
    painter.fillRect(60, 40, 520, 380, QColor(246, 246, 248));
    painter.fillRect(60, 40, 520, 28, QColor(225, 225, 230));
    for (int line = 0; line < 24; ++line) {
        for (int word = 0; word < 9; ++word) {
            painter.fillRect(80 + word * 54, 84 + line * 13, 30 + (line * 7 + word * 5) % 18, 7,
                             QColor(30 + word * 8, 30, 40));
        }
    }
    painter.fillRect(420, 260, 380, 260, QColor(32, 34, 40));
    painter.setPen(QColor(120, 200, 120));
    for (int y = 280; y < 500; y += 11) {
        painter.drawLine(440, y, 440 + (y * 13) % 300, y);
    }
    return image;
}

void encodeFrame(benchmark::State& state, const QImage& picture, const QImage* previous) {
    for (auto _ : state) {
        auto encoded = GifWriter::encode(picture, previous, kWidth, kHeight);
        if (!encoded) {
            state.SkipWithError(encoded.error().message.c_str());
            return;
        }
        benchmark::DoNotOptimize(encoded.value().indices.data());
    }
}

void changedEverywhere(benchmark::State& state) {
    const QImage before = desktop(0);
    const QImage after = desktop(3);
    encodeFrame(state, after, &before);
}

void pointerMoved(benchmark::State& state) {
    const QImage before = desktop(0);
    QImage after = before.copy();
    QPainter(&after).fillRect(300, 200, 24, 32, Qt::white);
    encodeFrame(state, after, &before);
}

void unchanged(benchmark::State& state) {
    const QImage before = desktop(0);
    const QImage after = before.copy();
    encodeFrame(state, after, &before);
}

BENCHMARK(changedEverywhere)->Unit(benchmark::kMillisecond);
BENCHMARK(pointerMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(unchanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vm::image
