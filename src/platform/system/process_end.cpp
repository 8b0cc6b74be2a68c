#include "platform/system/process_end.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VM_SANITIZED 1
#endif
#endif

namespace vm {

void endProcess(int code) {
#ifdef VM_SANITIZED
    std::exit(code);
#else
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}

}  // namespace vm
