#include "image/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/thread_name.h"
#include "image/processor.h"

namespace vm::image {
namespace {

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx"))) void clearUpperHalves() {
    _mm256_zeroupper();
}
#endif

// Runs one range of a job. The kernels are compiled for SSE2, whose instructions run several
// times slower while the upper halves of the AVX registers hold data (the C library's copy
// and fill routines leave them so on some processors); clearing them first is one
// instruction.
void runRange(const std::function<void(int, int)>& work, int begin, int end) {
#if defined(__GNUC__) && defined(__x86_64__)
    if (processorHasAvx())
        clearUpperHalves();
#endif
    work(begin, end);
}

}  // namespace

struct ThreadPool::Job {
    const std::function<void(int, int)>* work = nullptr;
    int count = 0;
    int chunk = 1;
    int chunks = 0;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
};

ThreadPool::ThreadPool(int threads) : threadCount_(std::max(threads, 1)) {
    for (int i = 1; i < threadCount_; ++i)
        workers_.emplace_back([this] {
            nameCurrentThread("image-pool");
            workerLoop();
        });
}

ThreadPool::~ThreadPool() {
    stop();
}

void ThreadPool::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& worker : workers)
        worker.join();
}

int ThreadPool::usableCores() {
    // A process pinned to a few cores (taskset, a container's cpuset) gains nothing from more
    // threads than it may run at once: the extra ones only queue behind each other.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool(usableCores());
    return pool;
}

void ThreadPool::runChunks(Job& job) {
    for (int index = job.next.fetch_add(1); index < job.chunks; index = job.next.fetch_add(1)) {
        const int begin = index * job.chunk;
        runRange(*job.work, begin, std::min(job.count, begin + job.chunk));
        if (job.done.fetch_add(1) + 1 == job.chunks) {
            std::lock_guard lock(job.doneMutex);
            job.doneSignal.notify_all();
        }
    }
}

void ThreadPool::parallelFor(int count, int minChunk, const std::function<void(int, int)>& work) {
    if (count <= 0)
        return;
    // A few chunks per thread even out rows of unequal cost without much bookkeeping.
    const int wanted = threadCount_ == 1 ? 1 : threadCount_ * 4;
    const int chunk = std::max({minChunk, 1, (count + wanted - 1) / wanted});
    const int chunks = (count + chunk - 1) / chunk;
    if (chunks == 1 || threadCount_ == 1) {
        runRange(work, 0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->work = &work;
    job->count = count;
    job->chunk = chunk;
    job->chunks = chunks;
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        stopped = stopping_;
        if (!stopped)
            jobs_.push_back(job);
    }
    if (stopped) {
        runRange(work, 0, count);
        return;
    }
    wake_.notify_all();
    runChunks(*job);
    std::unique_lock lock(job->doneMutex);
    job->doneSignal.wait(lock, [&] { return job->done.load() == job->chunks; });
}

void ThreadPool::workerLoop() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_ && jobs_.empty())
                return;
            job = jobs_.front();
            // A job whose chunks are all claimed leaves the queue; its caller waits for the
            // claimed ones to finish.
            if (job->next.load() >= job->chunks - 1)
                jobs_.pop_front();
        }
        runChunks(*job);
    }
}

}  // namespace vm::image
