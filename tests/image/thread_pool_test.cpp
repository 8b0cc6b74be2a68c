#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "image/thread_pool.h"

namespace vm::image {
namespace {

TEST(ThreadPool, CoversEveryIndexOnceForAnyCountAndChunk) {
    ThreadPool pool(4);
    struct Case {
        int count;
        int minChunk;
    };
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{7, 3}, Case{1000, 1}, Case{1001, 64}, Case{5, 100}}) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " chunk " << c.minChunk);
        std::vector<std::atomic<int>> hits(c.count);
        pool.parallelFor(c.count, c.minChunk, [&](int begin, int end) {
            EXPECT_LT(begin, end);
            for (int i = begin; i < end; ++i)
                ++hits[i];
        });
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(hits[i].load(), 1) << i;
    }
}

TEST(ThreadPool, CallsFromManyThreadsAndFromInsideJobsAllFinish) {
    ThreadPool pool(3);
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                pool.parallelFor(8, 1, [&](int begin, int end) {
                    for (int i = begin; i < end; ++i) {
                        pool.parallelFor(10, 1, [&](int b, int e) { total += e - b; });
                    }
                });
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 6L * 20 * 8 * 10);
}

TEST(ThreadPool, OneThreadRunsOnTheCaller) {
    ThreadPool pool(1);
    const auto caller = std::this_thread::get_id();
    pool.parallelFor(100, 1, [&](int, int) { EXPECT_EQ(std::this_thread::get_id(), caller); });
}

// A stop while callers are mid-job lets their jobs finish whole; calls after it still
// cover every index, on the caller alone.
TEST(ThreadPool, AStoppedPoolFinishesItsJobsAndRunsLaterOnesOnTheCaller) {
    ThreadPool pool(4);
    std::atomic<long> total{0};
    std::atomic<bool> started{false};
    std::thread caller([&] {
        for (int round = 0; round < 50; ++round) {
            pool.parallelFor(64, 1, [&](int begin, int end) {
                started = true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                total += end - begin;
            });
        }
    });
    while (!started)
        std::this_thread::yield();
    pool.stop();
    caller.join();
    EXPECT_EQ(total.load(), 50L * 64);
    const auto self = std::this_thread::get_id();
    std::vector<int> hits(100);
    pool.parallelFor(100, 1, [&](int begin, int end) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        for (int i = begin; i < end; ++i)
            ++hits[i];
    });
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(hits[i], 1) << i;
}

// Runs in a fresh child (the threadsafe death-test style re-executes this binary), so the shared
// pool is made there, after the mask is set, never inherited from this process.
TEST(ThreadPool, SharedPoolSizesItselfFromTheAffinityMask) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++kept;
        }
    }
    EXPECT_EXIT(
        {
            if (sched_setaffinity(0, sizeof(pinned), &pinned) != 0)
                std::_Exit(100);
            std::_Exit(ThreadPool::shared().threadCount());
        },
        testing::ExitedWithCode(kept), "");
    EXPECT_EQ(ThreadPool::usableCores(), CPU_COUNT(&allowed));
}

}  // namespace
}  // namespace vm::image
