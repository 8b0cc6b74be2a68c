#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <systemd/sd-bus.h>

#include "base/thread_name.h"
#include "platform/session/sleep_watcher.h"

namespace vm {

namespace {

class LogindSleepWatcher final : public SleepWatcher {
  public:
    explicit LogindSleepWatcher(std::function<void()> onSleep) : onSleep_(std::move(onSleep)) {}
    ~LogindSleepWatcher() override {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
    }

    Result<void> begin() {
        int r = sd_bus_open_system(&bus_);
        if (r >= 0) {
            r = sd_bus_match_signal(bus_, &slot_, "org.freedesktop.login1",
                                    "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                    "PrepareForSleep", onSignal, this);
        }
        if (r < 0) {
            return Error::make(
                kSessionErrorCode,
                std::string("Could not watch for system sleep: ") + std::strerror(-r));
        }
        thread_ = std::thread([this] { run(); });
        return {};
    }

  private:
    static int onSignal(sd_bus_message* message, void* self, sd_bus_error*) {
        int goingToSleep = 0;
        if (sd_bus_message_read(message, "b", &goingToSleep) >= 0 && goingToSleep) {
            static_cast<LogindSleepWatcher*>(self)->onSleep_();
        }
        return 0;
    }

    void run() {
        nameCurrentThread("vellomark-sleep");
        while (running_) {
            int r = sd_bus_process(bus_, nullptr);
            if (r < 0)
                return;
            if (r > 0)
                continue;
            sd_bus_wait(bus_, 50'000);
        }
    }

    std::function<void()> onSleep_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<SleepWatcher>> SleepWatcher::start(std::function<void()> onSleep) {
    auto watcher = std::make_unique<LogindSleepWatcher>(std::move(onSleep));
    auto begun = watcher->begin();
    if (!begun)
        return begun.error();
    return std::unique_ptr<SleepWatcher>(std::move(watcher));
}

}  // namespace vm
