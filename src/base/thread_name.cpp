#include "base/thread_name.h"

#include <pthread.h>

#include <string>

namespace vm {

void nameCurrentThread(ThreadName name) {
    pthread_setname_np(pthread_self(), name.c_str());
}

void nameCurrentThreadByTail(std::string_view name) {
    if (name.size() > ThreadName::kMaxLength)
        name.remove_prefix(name.size() - ThreadName::kMaxLength);
    pthread_setname_np(pthread_self(), std::string(name).c_str());
}

}  // namespace vm
