#pragma once

// What the processor offers beyond the build's baseline (SSE2 on x86-64), asked once. Kernels
// with a faster path for a newer instruction set choose it at run time with these. Any thread.

namespace vm::image {

#if defined(__GNUC__) && defined(__x86_64__)
inline bool processorHasAvx() {
    static const bool yes = __builtin_cpu_supports("avx");
    return yes;
}

inline bool processorHasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace vm::image
