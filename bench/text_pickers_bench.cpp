// One display frame of an animation tile under the pointer (the only tile of the picker
// that redraws): the "Aa" sample run through the text cards' animation step and drawn,
// for the lightest animation and the one that blurs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>

#include "ui/editor/inspector/text_pickers.h"

namespace {

using namespace vm;

void PaintHoveredTile(benchmark::State& state) {
    AnimationTile tile(static_cast<TextAnimation>(state.range(0)));
    tile.resize(tile.sizeHint());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        tile.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(PaintHoveredTile)
    ->Arg(static_cast<int>(TextAnimation::fade))
    ->Arg(static_cast<int>(TextAnimation::blur))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
