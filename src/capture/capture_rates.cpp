#include "capture/capture_rates.h"

#include <algorithm>

namespace vm {

int64_t videoBitRate(int64_t width, int64_t height) {
    int64_t pixels = width * height;
    auto x = static_cast<int64_t>(static_cast<double>(pixels) * 60.0 * 0.055);
    return std::clamp<int64_t>(x, 12'000'000, 80'000'000);
}

int64_t estimatedBytesPerSecond(int64_t width, int64_t height) {
    return videoBitRate(width, height) / 8 + 400'000;
}

}  // namespace vm
