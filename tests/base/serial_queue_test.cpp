#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/serial_queue.h"

namespace vm {
namespace {

TEST(SerialQueue, RunsWorkInOrderOnOneThread) {
    std::vector<int> order;
    std::thread::id worker;
    {
        SerialQueue queue("com.vellomark.test");
        for (int i = 0; i < 1000; ++i) {
            queue.async([&, i] {
                if (i == 0)
                    worker = std::this_thread::get_id();
                EXPECT_EQ(std::this_thread::get_id(), worker);
                EXPECT_TRUE(queue.isCurrent());
                order.push_back(i);
            });
        }
        EXPECT_FALSE(queue.isCurrent());
    }
    ASSERT_EQ(order.size(), 1000u) << "destruction drains queued work";
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncWaitsForItsWorkFromManyThreads) {
    SerialQueue queue("sync");
    int counter = 0;  // touched only on the queue
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                queue.sync([&] { ++counter; });
        });
    }
    for (auto& t : threads)
        t.join();
    int seen = 0;
    queue.sync([&] { seen = counter; });
    EXPECT_EQ(seen, 1600);
}

}  // namespace
}  // namespace vm
