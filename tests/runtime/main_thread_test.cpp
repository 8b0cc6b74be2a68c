// Work posted to the main thread from other threads, over a real event loop.
#include "runtime/main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <thread>
#include <utility>
#include <vector>

#include "support/event_loop.h"

namespace vm {
namespace {

TEST(PostToMain, CallsFromOtherThreadsRunOnTheMainThreadEachInTheOrderPosted) {
    testing::ensureGuiApplication();
    constexpr int kPosters = 3;
    constexpr int kCalls = 200;
    // Written on the main thread only, by the posted calls.
    std::vector<std::pair<int, int>> ran;
    int offMain = 0;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
        posters.emplace_back([poster, &ran, &offMain] {
            for (int call = 0; call < kCalls; ++call) {
                postToMain([poster, call, &ran, &offMain] {
                    if (QThread::currentThread() != QCoreApplication::instance()->thread())
                        ++offMain;
                    ran.emplace_back(poster, call);
                });
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    ASSERT_TRUE(testing::runEventsUntil([&] { return ran.size() == kPosters * kCalls; }));
    EXPECT_EQ(offMain, 0);
    std::vector<int> next(kPosters, 0);
    for (const auto& [poster, call] : ran) {
        EXPECT_EQ(call, next[static_cast<std::size_t>(poster)]) << "poster " << poster;
        next[static_cast<std::size_t>(poster)] = call + 1;
    }
}

}  // namespace
}  // namespace vm
