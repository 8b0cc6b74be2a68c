#pragma once

#include <cstdint>

namespace vm {

// Average bit rate of the screen video, bits per second: width × height × 60 × 0.055,
// fraction dropped, kept within 12,000,000 … 80,000,000.
int64_t videoBitRate(int64_t width, int64_t height);

// Expected data rate of a recording of that pixel size, bytes per second: the video bit
// rate ÷ 8 (integer division) plus 400,000 for audio and container.
int64_t estimatedBytesPerSecond(int64_t width, int64_t height);

// Seconds of recording the free-space check asks room for.
inline constexpr int64_t kFreeSpaceSeconds = 30;

}  // namespace vm
