#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <systemd/sd-bus.h>

#include "platform/session/sleep_watcher.h"

namespace vm {
namespace {

// A private message bus standing in for the system bus, with a peer on it that owns
// logind's name and announces sleep as logind does.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[512] = {};
        ssize_t n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        if (n > 0)
            address_.assign(buffer, size_t(n));
        while (!address_.empty() && (address_.back() == '\n'))
            address_.pop_back();
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

    // Owns logind's name and emits PrepareForSleep(goingToSleep).
    bool announceSleep(bool goingToSleep) {
        sd_bus* bus = nullptr;
        bool ok =
            sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address_.c_str()) >= 0 &&
            sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
            sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0 &&
            sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               "PrepareForSleep", "b", int(goingToSleep)) >= 0;
        sd_bus_flush_close_unref(bus);
        return ok;
    }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

TEST(SleepWatcher, ReportsLogindsAnnouncementOfSleepOnly) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    std::atomic<int> sleeps{0};
    auto watcher = SleepWatcher::start([&] { ++sleeps; });
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_TRUE(watcher) << watcher.error().message;
    ASSERT_TRUE(bus.announceSleep(false));  // waking up is no reason to stop
    ASSERT_TRUE(bus.announceSleep(true));
    for (int i = 0; i < 400 && sleeps.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sleeps.load(), 1);
}

TEST(SleepWatcher, FailsClearlyWithoutASystemBus) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vellomark-bus", 1);
    auto watcher = SleepWatcher::start([] {});
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(watcher);
    EXPECT_EQ(watcher.error().code, kSessionErrorCode);
}

}  // namespace
}  // namespace vm
