// Cost of a webcam person mask: the whole path for one new 1/15 s key (scaling the frame
// for the model, the model itself, the edge-aware upsampling to the frame, hardening and
// the soft edge), the model alone per model, the path without the model, and the webcam
// layer's backdrop per exported frame. Frames are a
// drawn person in a drawn room. For the one-core figure of the mask, keep OpenCV on the
// calling thread (the mask path runs nowhere else):
//   OPENCV_FOR_THREADS_NUM=1 person_segmentation_bench --benchmark_filter=PersonM
// The backdrop figures also use the imaging layer's pool (all cores).
#include <benchmark/benchmark.h>

#include "drawn_person.h"
#include "image/pixels.h"
#include "platform/vision/person_model.h"
#include "render/camera_layer.h"
#include "render/person_segmenter.h"

namespace vm {
namespace {

// The whole mask for a frame of width × height, a new key every iteration.
void BM_PersonMask(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage frame = test::drawnWebcamFrame(size, true, 0.4);
    PersonSegmenter segmenter;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(segmenter.mask(frame, t));
        t += 1.0 / PersonSegmenter::kRate;
    }
}

// The model alone on a frame as the segmenter hands it over (already at the model's input):
// colour conversion and the network.
void BM_PersonModel(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage frame = test::drawnWebcamFrame(size, true, 0.4);
    vision::PersonModel model;
    model.segment(frame);  // loads the network
    for (auto _ : state)
        benchmark::DoNotOptimize(model.segment(frame));
    const bool landscape = vision::PersonModel::kindFor(size.width(), size.height()) ==
                           vision::PersonModel::Kind::landscape;
    state.SetLabel(landscape ? "landscape" : "general");
}

// A fixed answer at the landscape model's resolution, asked for at the model's input size:
// what the segmenter adds to the model (scaling, edge-aware upsampling, softening).
class FixedAnswer final : public SegmentationBackend {
  public:
    QSize inputSize(QSize) const override { return {256, 144}; }
    std::optional<QImage> segment(const QImage&) override { return answer_; }

  private:
    QImage answer_ = [] {
        QImage mask;
        test::drawnWebcamFrame({256, 144}, true, 0.4, &mask);
        return mask;
    }();
};

void BM_PersonMaskWithoutModel(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const QImage frame = test::drawnWebcamFrame(size, true, 0.4);
    PersonSegmenter segmenter(std::make_unique<FixedAnswer>());
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(segmenter.mask(frame, t));
        t += 1.0 / PersonSegmenter::kRate;
    }
}

// The webcam layer's backdrop on a 1280 × 720 frame as an export at 30 frames a second
// meets it: a new person mask every second frame, the backdrop and the blend every frame.
void BM_WebcamBackdrop(benchmark::State& state) {
    CameraLook look;
    look.backdrop = static_cast<CameraBackdrop>(state.range(0));
    CanvasInput input;
    input.srcW = 1920;
    input.srcH = 1080;
    CameraLayer layer(CanvasGeometry::make(input), look);
    const QImage frame = test::drawnWebcamFrame({1280, 720}, true, 0.4);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layer.processCamera(frame, t).constBits());
        t += 1.0 / 30;
    }
    state.SetLabel(look.backdrop == CameraBackdrop::blur ? "blur" : "scene");
}

BENCHMARK(BM_PersonMask)
    ->Args({1280, 720})
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PersonModel)
    ->Args({256, 144})
    ->Args({256, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WebcamBackdrop)
    ->Arg(int(CameraBackdrop::blur))
    ->Arg(int(CameraBackdrop::scene))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PersonMaskWithoutModel)
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vm
