#pragma once

// Plays short clicks into the session's default output (the test server's null sink) so
// that each is heard at a chosen moment of the monotonic clock, as the sound server's own
// playback clock tells it: one stream runs without a break, and before each 5 ms piece is
// written the server's latency says when that piece will be played.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pulse/simple.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/monotonic_clock.h"

namespace vm::testing {

class ClickPlayer {
  public:
    static constexpr int kRate = 48000;
    static constexpr int kClickFrames = 96;  // 2 ms

    // `bufferUs`: how far ahead of playing the stream is written, which is how far ahead
    // the output's monitor hands the sound on. A click must be asked for that far ahead.
    explicit ClickPlayer(int64_t bufferUs = 150'000)
        : bufferUs_(bufferUs), thread_([this] { play(); }) {}
    ~ClickPlayer() { stop(); }
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;

    // Whether the stream runs steadily (the sound server took it and has played it for a
    // moment); clicks are placed right from then on.
    bool running() const { return running_; }
    // A steady 440 Hz tone of `level` under the clicks, from now on.
    void playTone(float level) { toneLevel_ = level; }
    // Plays a click heard at `atNs` (monotonic); at least the buffer's length ahead. A longer
    // `frames` makes it a tone of that many frames, switched off at a known moment too.
    void clickAt(int64_t atNs, int64_t frames = kClickFrames) {
        std::lock_guard lock(mutex_);
        clicks_.emplace_back(atNs, frames);
    }
    // Whether the click meant for `atNs` was heard then: false when the stream's timing
    // jumped while it waited to be played (the machine held the stream up and it ran
    // dry), which moves the click by an unknown amount.
    bool heardOnTime(int64_t atNs) {
        std::lock_guard lock(mutex_);
        // A click written before the jump (up to the buffer's length before the time the
        // stream then counted on) and due before this thread saw it may have moved.
        const int64_t written = bufferUs_ * 1000 + 100'000'000;
        for (auto [counted, seen] : jumps_) {
            if (atNs > counted - written && atNs < seen + 50'000'000)
                return false;
        }
        return true;
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }

  private:
    void play() {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // Enough buffered that a busy machine never lets the stream run dry, which would
        // shift everything after it.
        attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(bufferUs_), &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        int error = 0;
        pa_simple* s = pa_simple_new(nullptr, "vellomark-test", PA_STREAM_PLAYBACK, nullptr,
                                     "clicks", &spec, nullptr, &attr, &error);
        if (!s)
            return;
        // Played before anything else on a busy machine, so the stream never runs dry.
        setpriority(PRIO_PROCESS, id_t(gettid()), -10);
        const int piece = kRate / 200;
        const int64_t pieceNs = int64_t(piece) * 1'000'000'000 / kRate;
        int64_t steadyAt = monotonicNanoseconds() + 500'000'000;
        std::vector<float> samples(piece);
        int64_t clickLeft = 0;    // frames of a click still to play, from the last piece
        int64_t clickLength = 0;  // and its whole length
        // When the next piece plays: counted on from the pieces before, and measured again
        // (the latency reading jitters) only when the two part by more than 8 ms.
        int64_t startNs = 0;
        int64_t played = 0;  // frames
        while (!stopping_) {
            pa_usec_t latency = pa_simple_get_latency(s, &error);
            int64_t measured = monotonicNanoseconds() + int64_t(latency) * 1000;
            if (std::llabs(measured - startNs) > 8'000'000) {
                if (running_) {
                    std::lock_guard lock(mutex_);
                    jumps_.emplace_back(startNs, std::max(measured, monotonicNanoseconds()));
                }
                startNs = measured;
            }
            const float level = toneLevel_;
            for (int i = 0; i < piece; ++i)
                samples[size_t(i)] =
                    level * float(std::sin(2 * M_PI * 440.0 * double(played + i) / kRate));
            played += piece;
            for (int64_t i = 0; i < std::min<int64_t>(clickLeft, piece); ++i)
                samples[i] += tone(clickLength - clickLeft + i);
            clickLeft = std::max<int64_t>(0, clickLeft - piece);
            {
                // A click goes into the first piece that ends after its moment (the pieces'
                // measured starts jitter, so their spans need not meet exactly).
                std::lock_guard lock(mutex_);
                int64_t endNs = startNs + pieceNs;
                for (auto it = clicks_.begin(); it != clicks_.end();) {
                    const auto [atNs, frames] = *it;
                    if (atNs >= endNs) {
                        ++it;
                        continue;
                    }
                    int64_t offset = std::max<int64_t>(0, (atNs - startNs) * kRate / 1'000'000'000);
                    for (int64_t i = 0; i < frames && offset + i < piece; ++i)
                        samples[offset + i] += tone(i);
                    clickLength = frames;
                    clickLeft = std::max<int64_t>(0, offset + frames - piece);
                    it = clicks_.erase(it);
                }
            }
            if (pa_simple_write(s, samples.data(), samples.size() * sizeof(float), &error) < 0)
                break;
            startNs += pieceNs;
            // The server's idea of the latency settles once the stream has played a while.
            if (monotonicNanoseconds() > steadyAt)
                running_ = true;
        }
        pa_simple_drain(s, &error);
        pa_simple_free(s);
    }
    static float tone(int64_t i) { return 0.8f * float(std::sin(2 * M_PI * 3000.0 * i / kRate)); }

    const int64_t bufferUs_;
    std::atomic<float> toneLevel_{0};
    std::mutex mutex_;
    std::vector<std::pair<int64_t, int64_t>> clicks_;  // when, how many frames
    // Jumps of the stream's timing once steady: when it had counted on playing the next
    // piece, and when the jump was seen (or the piece then played, the later).
    std::vector<std::pair<int64_t, int64_t>> jumps_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vm::testing
