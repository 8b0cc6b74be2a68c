// Per-frame cost of the webcam layer and the text cards on a 1920 × 1080 canvas, with the
// imaging layer's shared pool (all cores). Times are wall-clock per frame.
#include <benchmark/benchmark.h>

#include <QPainter>

#include <memory>

#include "image/pixels.h"
#include "render/camera_layer.h"
#include "render/text_cards.h"

namespace vm {
namespace {

CanvasGeometry hdCanvas() {
    CanvasInput input;
    input.srcW = 1920;
    input.srcH = 1080;
    return CanvasGeometry::make(input);
}

QImage webcamFrame() {
    QImage frame = image::makeColorImage(1280, 720, 0xff707880);
    QPainter painter(&frame);
    painter.setBrush(QColor(200, 150, 120));
    painter.drawEllipse(QPointF(640, 400), 200, 260);
    return frame;
}

void drawCamera(benchmark::State& state, LayoutState layout) {
    const CanvasGeometry g = hdCanvas();
    const CameraLayer layer(g, CameraLook{});
    const QImage frame = webcamFrame();
    QImage picture = image::makeColorImage(g.canvasW, g.canvasH, 0xff202040);
    for (auto _ : state) {
        layer.drawCameraLayer(picture, frame, layout);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_CameraBubble(benchmark::State& state) {
    drawCamera(state, {1, 1, 0});
}
void BM_CameraBubblePoppingIn(benchmark::State& state) {
    drawCamera(state, {1, 0.5, 0});
}
void BM_CameraMorph(benchmark::State& state) {
    drawCamera(state, {0.5, 1, 0.5});
}
void BM_CameraFullFrame(benchmark::State& state) {
    drawCamera(state, {0, 1, 1});
}

// The person as the middle ellipse of the frame: stands in for a model so the mask's
// post-processing and the backdrop blend can be measured.
class EllipseBackend final : public SegmentationBackend {
  public:
    std::optional<QImage> segment(const QImage& frame) override {
        QImage mask(frame.size(), QImage::Format_Alpha8);
        mask.fill(0);
        QPainter painter(&mask);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(
            QRectF(frame.rect()).adjusted(frame.width() / 3.0, 20, -frame.width() / 3.0, 0));
        return mask;
    }
};

// A new 1/15 s key every frame: segmentation post-processing, backdrop and blend each time.
void BM_CameraBackdrop(benchmark::State& state) {
    CameraLook look;
    look.backdrop = static_cast<CameraBackdrop>(state.range(0));
    CameraLayer layer(hdCanvas(), look, [] { return std::make_unique<EllipseBackend>(); });
    const QImage frame = webcamFrame();
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layer.processCamera(frame, t).constBits());
        t += 1.0 / 15;
    }
}

std::vector<TextSegment> cardSegments(TextAnimation animation) {
    std::vector<TextSegment> segments;
    const TextStyle styles[] = {TextStyle::caption, TextStyle::lowerThird, TextStyle::title};
    for (int i = 0; i < 3; ++i) {
        TextSegment s;
        s.id = Uuid::random();
        s.start = 0;
        s.end = 10;
        s.text = "A text card of a few words";
        s.subtext = i == 1 ? std::optional<std::string>("and its subtext") : std::nullopt;
        s.style = styles[i];
        s.animation = animation;
        segments.push_back(s);
    }
    return segments;
}

// Three cards (caption, lower third, title) at rest: cached cards composited.
void BM_TextCardsResting(benchmark::State& state) {
    TextCards cards(cardSegments(TextAnimation::fade), 1920, 1080);
    QImage picture = image::makeColorImage(1920, 1080, 0xff202040);
    cards.drawTexts(picture, 5);
    for (auto _ : state) {
        cards.drawTexts(picture, 5);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

// The same three cards halfway through an animated intro.
void BM_TextCardsAnimated(benchmark::State& state) {
    const auto animation = static_cast<TextAnimation>(state.range(0));
    TextCards cards(cardSegments(animation), 1920, 1080);
    QImage picture = image::makeColorImage(1920, 1080, 0xff202040);
    cards.drawTexts(picture, 0.3);
    for (auto _ : state) {
        cards.drawTexts(picture, 0.3);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetLabel(label(animation));
}

// Rendering one card, as the first frame of a segment (and each typed count) pays it.
void BM_TextCardRender(benchmark::State& state) {
    TextCards cards(cardSegments(TextAnimation::none), 1920, 1080);
    const TextSegment segment = cardSegments(TextAnimation::none)[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(cards.renderTextCard(segment, std::nullopt));
}

BENCHMARK(BM_CameraBubble)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraBubblePoppingIn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraMorph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CameraBackdrop)
    ->Arg(int(CameraBackdrop::blur))
    ->Arg(int(CameraBackdrop::scene))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TextCardsResting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextCardsAnimated)
    ->Arg(int(TextAnimation::pop))
    ->Arg(int(TextAnimation::wipe))
    ->Arg(int(TextAnimation::blur))
    ->Arg(int(TextAnimation::tumble))
    ->Arg(int(TextAnimation::typewriter))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TextCardRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vm
