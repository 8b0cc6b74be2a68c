#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vm::vision {

// The ONNX graphs of the two person-segmentation models, converted and embedded at build
// time: 1 × 3 × H × W RGB in 0 … 1 in, the person's probability (1 × 1 × H × W) out.
namespace person_model_data {
std::span<const unsigned char> general();
std::span<const unsigned char> landscape();
}  // namespace person_model_data

// Finds the main subject of a webcam frame (a person, or whatever fills the frame the way
// a person at a webcam does) with a small segmentation network run by OpenCV's DNN module.
// Frames at least 1.5 times as wide as high go to the landscape model (256 × 144), others
// to the general one (256 × 256). The frame is stretched to the model's input before its
// colours are converted, so the conversion touches only the small picture. Each network is
// loaded on the first frame that needs it. Not thread-safe: one caller at a time.
class PersonModel {
  public:
    enum class Kind { general, landscape };

    PersonModel();
    ~PersonModel();
    PersonModel(const PersonModel&) = delete;
    PersonModel& operator=(const PersonModel&) = delete;

    // The person's coverage of a colour image (any size) as a Grayscale8 image of the
    // model's input size: 255 on the person. Nothing for an empty frame, or when the model
    // cannot be loaded or run (the reason goes to the log).
    std::optional<QImage> segment(const QImage& frame);

    // The network's answer for an input in its own layout: three planes (R, G, B) of
    // inputSize(kind), values 0 … 1; the probability per pixel, row by row. Nothing for an
    // input of another size, or when the model cannot be loaded or run.
    std::optional<std::vector<float>> evaluate(Kind kind, std::span<const float> planes);

    static Kind kindFor(int width, int height);
    static QSize inputSize(Kind kind);

  private:
    struct Network;
    Network& network(Kind kind);

    std::unique_ptr<Network> general_;
    std::unique_ptr<Network> landscape_;
};

}  // namespace vm::vision
