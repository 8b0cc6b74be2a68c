#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vm {

// Calls handed from any thread to one receiving thread, which runs them oldest first. The
// carrier that wakes the receiver (an event loop's queue) orders the hand-over as well, but
// with locks a ThreadSanitizer build may not see (they sit in a library it does not
// instrument); this queue's own lock shows the order, so what a call captured is seen as
// written before it is read.
class CallQueue {
  public:
    // Queues `call` and, still under the queue's lock, has `wake` ask the receiver for one
    // runOldest(); so the calls run in the order of their wake-ups.
    void put(std::function<void()> call, const std::function<void()>& wake);
    // Runs the oldest call waiting; nothing when none is. On the receiving thread.
    void runOldest();

  private:
    std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace vm
