#pragma once

#include <span>

namespace vm {

// The ONNX graphs of the two person-segmentation models, converted and embedded at build
// time. `general` takes 256 × 256 pixels, `landscape` 256 × 144; both take RGB in 0 … 1
// (1 × 3 × H × W) and give the person's probability (1 × 1 × H × W).
namespace person_model_data {
std::span<const unsigned char> general();
std::span<const unsigned char> landscape();
}  // namespace person_model_data

}  // namespace vm
