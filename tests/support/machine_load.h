#pragma once

// Whether the machine is so busy that a test of real-time behaviour (sound and picture
// keeping time) cannot tell the program's faults from the machine's: more runnable work
// than three times its processors, by the one-minute load average.

#include <unistd.h>

#include <fstream>

namespace vm::testing {

inline double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

inline bool machineTooBusy() {
    return loadAverage() > 3.0 * double(sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace vm::testing
