#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vm::image {

// A small pool that splits one piece of pixel work (rows of an image, strips of columns)
// across threads. The calling thread always works on its own job too, so a call made from
// several threads at once, or from inside a job, never waits on a busy pool and never
// deadlocks. Jobs must not throw.
class ThreadPool {
  public:
    // threads: how many threads work on one job, the caller included; 1 runs everything on
    // the caller. Values below 1 count as 1.
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The pool every kernel uses unless given another: one thread per core this process may
    // run on (its CPU affinity), read on first use. Made on first use (thread-safe) and kept
    // until the program ends.
    static ThreadPool& shared();

    // How many cores this process may run on now: its CPU affinity, or the machine's
    // hardware threads where the affinity cannot be read. At least 1.
    static int usableCores();

    int threadCount() const { return threadCount_; }

    // Ends the workers once the jobs under way are done; later calls run on the caller
    // alone. For the end of the program, so no worker outlives what it may touch.
    void stop();

    // Calls work(begin, end) over disjoint ranges that cover [0, count), each at least
    // minChunk long (except the last), on the caller and the workers; returns when all
    // ranges are done. Any thread may call it.
    void parallelFor(int count, int minChunk, const std::function<void(int, int)>& work);

  private:
    struct Job;
    void workerLoop();
    static void runChunks(Job& job);

    int threadCount_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vm::image
