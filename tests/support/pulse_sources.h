#pragma once

// Sources on the test's PulseAudio server: modules loaded for a test, the default input
// switched for a test, and a pipe source fed like a microphone with a click at a known time.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/monotonic_clock.h"

namespace vm::testing {

inline bool soundServerConfigured() {
    return std::getenv("XDG_RUNTIME_DIR") || std::getenv("PULSE_SERVER");
}

inline bool pactl(const std::string& arguments) {
    return std::system(("pactl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// Makes `source` the default input for the test's life; the test server's steady tone
// (vellomark_mic) is the default again afterwards.
class DefaultInput {
  public:
    explicit DefaultInput(const std::string& source) { pactl("set-default-source " + source); }
    ~DefaultInput() { pactl("set-default-source vellomark_mic"); }
};

// A module loaded for the test and unloaded at its end (unless the test did it).
class LoadedModule {
  public:
    explicit LoadedModule(const std::string& arguments) {
        std::string command = "pactl load-module " + arguments;
        if (FILE* out = popen(command.c_str(), "r")) {
            char line[64] = {};
            if (fgets(line, sizeof line, out))
                index_ = std::atoi(line);
            pclose(out);
        }
    }
    ~LoadedModule() { unload(); }
    bool loaded() const { return index_ > 0; }
    void unload() {
        if (index_ > 0)
            pactl("unload-module " + std::to_string(index_));
        index_ = -1;
    }

  private:
    int index_ = -1;
};

// The module line of a pipe source named `name` reading `fifo`: a real input (not a monitor)
// that hands on what is written to the pipe as it arrives.
inline std::string pipeSourceModule(const std::string& name, const std::filesystem::path& fifo) {
    return "module-pipe-source source_name=" + name + " file=" + fifo.string() +
           " format=float32le rate=48000 channels=1";
}

// Feeds a pipe source with 10 ms pieces of silence at the pace of the clock, as a sound
// card would, from before a take starts until after it ends, with one click whose
// monotonic time it notes as it hands the click to the source.
class ClickFeeder {
  public:
    explicit ClickFeeder(const std::filesystem::path& fifo) {
        fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd_ >= 0)
            thread_ = std::thread([this] { feed(); });
    }
    ~ClickFeeder() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void click() { clickRequested_ = true; }
    // Monotonic seconds of the click's first sample in the stream; 0 until it was fed.
    double clickTime() const { return clickTime_; }
    // How far behind its schedule the feeding fell at worst, up to the click, in seconds.
    // A busy machine can hold this thread up; the source then has a hole (or a backlog)
    // that a sound card never has, and a click's time is only known to within this.
    double lateness() const { return lateness_; }

  private:
    void feed() {
        std::vector<float> piece(480, 0.0f);
        int64_t next = monotonicNanoseconds();
        while (!stop_) {
            bool clicking = clickRequested_.exchange(false);
            for (size_t i = 0; i < 48; ++i)
                piece[i] = clicking ? 0.9f : 0.0f;
            const int64_t late = monotonicNanoseconds() - next;
            if (clickTime_ == 0)
                lateness_ = std::max(lateness_.load(), nanosecondsToSeconds(late));
            if (clicking)
                clickTime_ = nanosecondsToSeconds(next);
            [[maybe_unused]] auto written =
                ::write(fd_, piece.data(), piece.size() * sizeof(float));
            next += 10'000'000;
            std::this_thread::sleep_for(std::chrono::nanoseconds(next - monotonicNanoseconds()));
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clickRequested_{false};
    std::atomic<double> clickTime_{0};
    std::atomic<double> lateness_{0};
    std::thread thread_;
};

}  // namespace vm::testing
