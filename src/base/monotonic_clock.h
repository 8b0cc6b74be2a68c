#pragma once

#include <cstdint>

namespace vm {

// The one clock of every capture time stamp: CLOCK_MONOTONIC, in nanoseconds. Screen
// frames, audio chunks, webcam frames, pointer samples, clicks and keys all read it, so
// subtracting the first frame's stamp gives time into the recording. Any thread.
int64_t monotonicNanoseconds();

inline double nanosecondsToSeconds(int64_t ns) {
    return static_cast<double>(ns) / 1e9;
}
inline int64_t secondsToNanoseconds(double s) {
    return static_cast<int64_t>(s * 1e9);
}

}  // namespace vm
