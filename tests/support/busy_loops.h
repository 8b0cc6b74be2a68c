#pragma once

// Threads that keep every processor busy while they live, as other work on a loaded
// machine does: each spins until the object goes or its ceiling passes, whichever comes
// first, so a test that fails or hangs never leaves them running.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vm::testing {

class BusyLoops {
  public:
    BusyLoops(unsigned count, std::chrono::seconds ceiling) {
        const auto until = std::chrono::steady_clock::now() + ceiling;
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this, until] {
                while (running_.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < until) {
                }
            });
        }
    }
    ~BusyLoops() {
        running_ = false;
        for (auto& thread : threads_)
            thread.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    // Twice as many loops as processors: a load of three times the cores with the test's own.
    static unsigned twicePerProcessor() {
        return 2 * std::max(1u, std::thread::hardware_concurrency());
    }

  private:
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

}  // namespace vm::testing
