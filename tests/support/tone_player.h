#pragma once

// Plays a sine tone into the session's default output (the test server's null sink)
// on a thread of its own, through the plain PulseAudio client.

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <pulse/simple.h>

namespace vm::testing {

class TonePlayer {
  public:
    TonePlayer(double frequency, double seconds) {
        thread_ = std::thread([this, frequency, seconds] { play(frequency, seconds); });
    }
    ~TonePlayer() { wait(); }
    // Whether the whole tone went to the server; call after the player has finished.
    bool played() const { return played_; }
    void wait() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    void play(double frequency, double seconds) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_simple* s = pa_simple_new(nullptr, "vellomark-test", PA_STREAM_PLAYBACK, nullptr, "tone",
                                     &spec, nullptr, nullptr, nullptr);
        if (!s)
            return;
        std::vector<float> samples(size_t(48000 * seconds));
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.5f * float(std::sin(2 * M_PI * frequency * double(i) / 48000));
        }
        played_ = pa_simple_write(s, samples.data(), samples.size() * sizeof(float), nullptr) == 0;
        pa_simple_drain(s, nullptr);
        pa_simple_free(s);
    }

    std::atomic<bool> played_{false};
    std::thread thread_;
};

}  // namespace vm::testing
