#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/session/sleep_watcher.h"
#include "support/private_bus.h"

namespace vm {
namespace {

TEST(SleepWatcher, ReportsLogindsAnnouncementOfSleepOnly) {
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    std::atomic<int> sleeps{0};
    auto watcher = [&] {
        testing::SystemBusAddress system(bus.address());
        return SleepWatcher::start([&] { ++sleeps; });
    }();
    ASSERT_TRUE(watcher) << watcher.error().message;
    ASSERT_TRUE(bus.announceSleep(false));  // waking up is no reason to stop
    ASSERT_TRUE(bus.announceSleep(true));
    for (int i = 0; i < 400 && sleeps.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sleeps.load(), 1);
}

TEST(SleepWatcher, FailsClearlyWithoutASystemBus) {
    testing::SystemBusAddress system("unix:path=/nonexistent/vellomark-bus");
    auto watcher = SleepWatcher::start([] {});
    ASSERT_FALSE(watcher);
    EXPECT_EQ(watcher.error().code, kSessionErrorCode);
}

}  // namespace
}  // namespace vm
