#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/monotonic_clock.h"
#include "platform/audio/audio_source.h"
#include "support/click_player.h"
#include "support/machine_load.h"
#include "support/tone_player.h"

namespace vm {
namespace {

bool soundServerConfigured() {
    return std::getenv("XDG_RUNTIME_DIR") || std::getenv("PULSE_SERVER");
}

struct Collected {
    std::mutex mutex;
    std::vector<std::shared_ptr<const AudioChunk>> chunks;
};

// The strongest 100 ms stretch: its RMS level and its frequency by zero crossings.
struct Loudest {
    double rms = 0;
    double frequency = 0;
};

Loudest loudest(const std::vector<float>& left) {
    Loudest best;
    const size_t window = 4800;
    for (size_t start = 0; start + window <= left.size(); start += window) {
        double sum = 0;
        int crossings = 0;
        for (size_t i = start; i < start + window; ++i) {
            sum += double(left[i]) * left[i];
            if (i > start && (left[i - 1] < 0) != (left[i] < 0))
                ++crossings;
        }
        double rms = std::sqrt(sum / window);
        if (rms > best.rms)
            best = {rms, crossings / 2.0 / 0.1};
    }
    return best;
}

TEST(PulseAudioSource, SystemAudioHearsAToneOnTheMonitorWithMonotonicTimes) {
    if (!soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    SerialQueue queue("com.vellomark.capture");
    Collected collected;
    auto source = makePulseAudioSource(AudioInput::systemAudio);
    int64_t before = monotonicNanoseconds();
    auto started = source->start(queue, [&](std::shared_ptr<const AudioChunk> chunk) {
        std::lock_guard lock(collected.mutex);
        collected.chunks.push_back(std::move(chunk));
    });
    ASSERT_TRUE(started) << started.error().message;
    { testing::TonePlayer tone(440, 1.0); }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    source->stop();
    queue.sync([] {});

    std::vector<float> left;
    int64_t lastPts = 0;
    for (const auto& chunk : collected.chunks) {
        EXPECT_GT(chunk->ptsNs, lastPts);
        EXPECT_GT(chunk->ptsNs, before - 1'000'000'000);
        lastPts = chunk->ptsNs;
        for (int64_t i = 0; i < chunk->frameCount(); ++i)
            left.push_back(chunk->samples[i * 2]);
    }
    ASSERT_GT(left.size(), 48000u / 2) << "at least half a second arrived";
    Loudest tone = loudest(left);
    EXPECT_GT(tone.rms, 0.2);
    EXPECT_NEAR(tone.frequency, 440, 30);
}

// Clicks played so that they are heard at known moments are stamped with those moments,
// from the first one on.
TEST(PulseAudioSource, SystemAudioIsStampedWhenItIsHeard) {
    if (!soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    testing::ClickPlayer clicks;
    for (int wait = 0; wait < 500 && !clicks.running(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(clicks.running());
    SerialQueue queue("com.vellomark.capture");
    Collected collected;
    auto source = makePulseAudioSource(AudioInput::systemAudio);
    auto started = source->start(queue, [&](std::shared_ptr<const AudioChunk> chunk) {
        std::lock_guard lock(collected.mutex);
        collected.chunks.push_back(std::move(chunk));
    });
    ASSERT_TRUE(started) << started.error().message;
    int64_t first = monotonicNanoseconds() + 200'000'000;
    std::vector<int64_t> planned;
    for (int i = 0; i < 8; ++i) {
        planned.push_back(first + i * 300'000'000LL);
        clicks.clickAt(planned.back());
    }
    // The sound is read until it reaches a while past the last click, however late a busy
    // machine delivers it.
    const int64_t until = planned.back() + 300'000'000;
    auto reached = [&] {
        std::lock_guard lock(collected.mutex);
        return !collected.chunks.empty() && collected.chunks.back()->ptsNs >= until;
    };
    for (int wait = 0; wait < 3000 && !reached(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    source->stop();
    queue.sync([] {});
    ASSERT_TRUE(reached()) << "the sound reached the last click within 30 s";

    std::vector<int64_t> heard;
    int64_t quietUntil = 0;
    for (const auto& chunk : collected.chunks) {
        for (int64_t i = 0; i < chunk->frameCount(); ++i) {
            int64_t at = chunk->ptsNs + i * 1'000'000'000 / 48000;
            if (std::abs(chunk->samples[i * 2]) < 0.2f)
                continue;
            if (at > quietUntil)
                heard.push_back(at);
            quietUntil = at + 100'000'000;
        }
    }
    std::string times;
    for (int64_t at : heard)
        times += " " + std::to_string(double(at - first) / 1e6);
    if (testing::machineTooBusy())
        GTEST_SKIP() << "the machine is too busy to judge timing (load " << testing::loadAverage()
                     << ")";
    ASSERT_EQ(heard.size(), planned.size()) << "heard at (ms after the first planned)" << times;
    int judged = 0;
    for (size_t i = 0; i < planned.size(); ++i) {
        // A click the test's own stream did not play on time says nothing about the stamps.
        if (!clicks.heardOnTime(planned[i]))
            continue;
        ++judged;
        EXPECT_NEAR(double(heard[i] - planned[i]) / 1e6, 0, 10) << "click " << i << ", ms";
    }
    if (judged < 3)
        GTEST_SKIP() << "the machine held the test's sound up too often: " << judged << " of "
                     << planned.size() << " clicks played on time";
}

TEST(PulseAudioSource, MicrophoneRecordsFromTheDefaultInput) {
    if (!soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    SerialQueue queue("com.vellomark.capture");
    std::atomic<int64_t> frames{0};
    auto source = makePulseAudioSource(AudioInput::microphone);
    auto started = source->start(
        queue, [&](std::shared_ptr<const AudioChunk> chunk) { frames += chunk->frameCount(); });
    ASSERT_TRUE(started) << started.error().message;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    source->stop();
    queue.sync([] {});
    EXPECT_GT(frames.load(), 0);
}

TEST(PulseAudioSource, FailsClearlyWithoutAServer) {
    setenv("PULSE_SERVER", "unix:/nonexistent/vellomark-test", 1);
    SerialQueue queue("com.vellomark.capture");
    auto source = makePulseAudioSource(AudioInput::systemAudio);
    auto started = source->start(queue, [](std::shared_ptr<const AudioChunk>) {});
    unsetenv("PULSE_SERVER");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, kAudioErrorCode);
    EXPECT_NE(started.error().message.find("sound server"), std::string::npos);
}

}  // namespace
}  // namespace vm
