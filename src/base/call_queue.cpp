#include "base/call_queue.h"

#include <utility>

namespace vm {

void CallQueue::put(std::function<void()> call, const std::function<void()>& wake) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
    wake();
}

void CallQueue::runOldest() {
    std::function<void()> call;
    {
        std::lock_guard guard(lock_);
        if (calls_.empty())
            return;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
}

}  // namespace vm
