// The application's background pool: its jobs run off the main thread under their own name,
// and never wait behind work on Qt's global pool.
#include "runtime/background_pool.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vm {
namespace {

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Holds every thread of Qt's global pool until released, as the painter does while it
// splits a large fill.
class GlobalPoolHeld {
  public:
    GlobalPoolHeld() {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            QThreadPool::globalInstance()->start([this] {
                ++held_;
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return release_; });
            });
        }
        while (held_ < threads)
            std::this_thread::yield();
    }
    ~GlobalPoolHeld() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        QThreadPool::globalInstance()->waitForDone();
    }

  private:
    std::atomic<int> held_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST(BackgroundPool, JobsRunOffTheCallingThreadUnderTheBackgroundName) {
    constexpr int kJobs = 20;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> onCaller = 0;
    std::atomic<int> misnamed = 0;
    std::atomic<int> done = 0;
    for (int i = 0; i < kJobs; ++i) {
        runInBackground([&] {
            if (std::this_thread::get_id() == caller)
                ++onCaller;
            if (currentThreadName() != "background")
                ++misnamed;
            ++done;
        });
    }
    ASSERT_TRUE(backgroundPool().waitForDone(60'000));
    EXPECT_EQ(done, kJobs);
    EXPECT_EQ(onCaller, 0);
    EXPECT_EQ(misnamed, 0);
}

TEST(BackgroundPool, JobsRunWhileQtsGlobalPoolIsBusy) {
    GlobalPoolHeld held;
    std::atomic<bool> ran = false;
    runInBackground([&ran] { ran = true; });
    // The global pool stays held until the job has run: a job queued behind it would
    // never finish, and waitForDone would give up.
    ASSERT_TRUE(backgroundPool().waitForDone(60'000));
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vm
