#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <span>

#include "render/person_segmenter.h"

namespace vm {

// The ONNX graphs of the two person-segmentation models, converted and embedded at build
// time. `general` takes 256 × 256 pixels, `landscape` 256 × 144; both take RGB in 0 … 1
// (1 × 3 × H × W) and give the person's probability (1 × 1 × H × W).
namespace person_model_data {
std::span<const unsigned char> general();
std::span<const unsigned char> landscape();
}  // namespace person_model_data

// Finds the main subject of a webcam frame with a small segmentation network run by
// OpenCV's DNN module on one core's worth of work per frame. Frames at least 1.5 times as
// wide as high go to the landscape model, others to the general one; the frame is scaled
// to the model's input before its colours are converted, so the conversion touches only
// the small picture. The answer is the model's own resolution (the segmenter upsamples it
// along the picture's edges). Each model is loaded on the first frame that needs it.
class PersonModelBackend final : public SegmentationBackend {
  public:
    PersonModelBackend();
    ~PersonModelBackend() override;

    // Nothing when the model cannot be loaded or run (the reason goes to the log once).
    std::optional<QImage> segment(const QImage& frame) override;

    // Whether a frame of this size goes to the landscape model.
    static bool usesLandscape(int width, int height);

  private:
    struct Model;
    std::unique_ptr<Model> general_;
    std::unique_ptr<Model> landscape_;
};

}  // namespace vm
