#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/audio/audio_clock.h"

namespace vm {
namespace {

constexpr int64_t kChunkNs = 10'000'000;  // 480 frames

std::shared_ptr<AudioChunk> chunk() {
    auto c = std::make_shared<AudioChunk>();
    c->samples.resize(480 * 2);
    return c;
}

// Feeds `count` chunks whose true start is `trueStart(i)`, measured with `noise(i)` (or
// not at all), and returns each chunk's stamp minus its true start, in microseconds.
std::vector<int64_t> errors(int count, const std::function<int64_t(int)>& trueStart,
                            const std::function<std::optional<int64_t>(int)>& noise) {
    AudioClock clock;
    std::vector<std::shared_ptr<AudioChunk>> out;
    for (int i = 0; i < count; ++i) {
        auto n = noise(i);
        clock.add(chunk(), n ? std::optional(trueStart(i) + *n) : std::nullopt,
                  trueStart(i) + 40'000'000);
        while (auto c = clock.take())
            out.push_back(c);
    }
    std::vector<int64_t> result;
    for (size_t i = 0; i < out.size(); ++i)
        result.push_back((out[i]->ptsNs - trueStart(int(i))) / 1000);
    return result;
}

TEST(AudioClock, StampsFromTheFirstChunkOnAndFollowsTheServersClockBothWays) {
    auto jitter = [](int i) { return std::optional<int64_t>((i * 7919 % 9 - 4) * 500'000); };
    struct Case {
        const char* name;
        std::function<int64_t(int)> trueStart;
        int64_t worstUs;
    };
    const Case cases[] = {
        {"steady", [](int i) { return 1'000'000'000 + i * kChunkNs; }, 2000},
        {"the sound card runs 0.5 % slow",
         [](int i) { return 1'000'000'000 + i * kChunkNs * 1005 / 1000; }, 4500},
        {"the sound card runs 0.5 % fast",
         [](int i) { return 1'000'000'000 + i * kChunkNs * 995 / 1000; }, 4500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = errors(600, c.trueStart, jitter);
        ASSERT_EQ(e.size(), 600u) << "every chunk comes out, in order";
        for (size_t i = 0; i < e.size(); ++i)
            ASSERT_LE(std::llabs(e[i]), c.worstUs) << "chunk " << i;
    }
}

// The sound server's clock steps back by three chunks at once: stamps keep rising (a
// writer cannot place a chunk before the one ahead of it) and catch up soon after.
TEST(AudioClock, AStepBackNeverStampsAChunkBeforeTheOneAheadOfIt) {
    auto trueStart = [](int i) {
        return 1'000'000'000 + i * kChunkNs - (i >= 200 ? 3 * kChunkNs : 0);
    };
    AudioClock clock;
    std::vector<std::shared_ptr<AudioChunk>> out;
    for (int i = 0; i < 400; ++i) {
        clock.add(chunk(), trueStart(i), trueStart(i) + 40'000'000);
        while (auto c = clock.take())
            out.push_back(c);
    }
    ASSERT_EQ(out.size(), 400u);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GT(out[i]->ptsNs, out[i - 1]->ptsNs) << "chunk " << i;
    for (size_t i = 300; i < out.size(); ++i)
        ASSERT_LE(std::llabs(out[i]->ptsNs - trueStart(int(i))), AudioClock::kToleranceNs)
            << "chunk " << i;
}

TEST(AudioClock, HoldsTheFirstChunksUntilItKnowsTheirTimeOrGivesUp) {
    AudioClock clock;
    for (int i = 0; i < AudioClock::kAnchorMeasures - 1; ++i) {
        clock.add(chunk(), std::nullopt, 0);
        clock.add(chunk(), 5'000'000'000 + (2 * i + 1) * kChunkNs, 0);
    }
    EXPECT_FALSE(clock.take()) << "held until enough measurements came";
    clock.add(chunk(), 5'000'000'000 + 8 * kChunkNs, 0);
    auto first = clock.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ptsNs, 5'000'000'000);

    // Never measured: the arrival times stand in after a while.
    auto unmeasured = errors(
        int(AudioClock::kMaxHeld) + 5, [](int i) { return i * kChunkNs; },
        [](int) { return std::nullopt; });
    ASSERT_EQ(unmeasured.size(), AudioClock::kMaxHeld + 5);
    EXPECT_EQ(unmeasured.front(), 40'000);
}

}  // namespace
}  // namespace vm
