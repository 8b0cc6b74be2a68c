#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/audio_mix_renderer.h"

namespace vm::media {
namespace {

using testing::TempDir;
using testing::ToneSpec;

const ToneSpec kTone{440, 0.5f, 2, 48000};
const ToneSpec kHighTone{1000, 0.25f, 1, 48000};

class AudioMixRendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testing::TestMovieSpec spec;
        spec.video = false;
        spec.duration = 6;
        spec.audio = {kTone};
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "tone.m4a", spec));
        spec.audio = {kHighTone};
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "high.m4a", spec));
    }
    static void TearDownTestSuite() { delete dir_; }
    static SourceTrack tone() { return {*dir_ / "tone.m4a", 0}; }
    static SourceTrack high() { return {*dir_ / "high.m4a", 0}; }

    static std::vector<float> render(const Composition& c, const AudioMix& mix, Ticks start,
                                     int64_t frames) {
        auto renderer = AudioMixRenderer::open(c, mix);
        EXPECT_TRUE(renderer);
        std::vector<float> out(static_cast<size_t>(frames) * 2, 99.0f);
        EXPECT_TRUE(renderer->render(start, frames, out.data()));
        return out;
    }
    static TempDir* dir_;
};
TempDir* AudioMixRendererTest::dir_ = nullptr;

// The largest difference between rendered frames [from, to) (output ticks, relative to
// `start`) and `expected(tick)` on both channels.
template <class F>
double worstError(const std::vector<float>& out, Ticks start, Ticks from, Ticks to, F expected) {
    double worst = 0;
    for (Ticks t = from; t < to; ++t) {
        double want = expected(t);
        worst = std::max({worst, std::abs(out[2 * (t - start)] - want),
                          std::abs(out[2 * (t - start) + 1] - want)});
    }
    return worst;
}

TEST_F(AudioMixRendererTest, SegmentsPlayTheirSourceSamplesAndSilenceElsewhere) {
    Composition c;
    int32_t a = c.addTrack(TrackKind::audio);
    // One second from 1 s of the source at 0.5 s; a cut; then 0.5 s from 4 s, back to back.
    ASSERT_TRUE(c.insertRange(a, tone(), {48000, 48000}, 24000));
    ASSERT_TRUE(c.insertRange(a, tone(), {4 * 48000, 24000}, 72000));
    auto out = render(c, {}, 0, 120000);
    struct Case {
        const char* name;
        Ticks from, to;
        Ticks sourceOffset;  // source sample = output tick + offset; nullopt-like: silence
        bool silent;
    };
    const Case cases[] = {
        {"silence before", 0, 24000, 0, true},
        {"first segment", 24000, 72000, 48000 - 24000, false},
        {"second segment, sample-exact at the join", 72000, 96000, 4 * 48000 - 72000, false},
        {"silence after", 96000, 120000, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto want = [&](Ticks t) {
            return k.silent ? 0.0 : testing::toneSample(kTone, t + k.sourceOffset);
        };
        EXPECT_LT(worstError(out, 0, k.from, k.to, want), k.silent ? 1e-9 : 0.03);
    }
}

TEST_F(AudioMixRendererTest, ContinuingSegmentsJoinWithoutASeam) {
    Composition c;
    int32_t a = c.addTrack(TrackKind::audio);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(c.insertRange(a, tone(), {i * 48000 + 11, 48000}, i * 48000));
    }
    // Rendered in blocks that straddle the joins, as a player pulls it.
    auto renderer = AudioMixRenderer::open(c, {});
    ASSERT_TRUE(renderer);
    std::vector<float> out(5 * 48000 * 2);
    for (Ticks at = 0; at < 5 * 48000; at += 1000) {
        int64_t n = std::min<int64_t>(1000, 5 * 48000 - at);
        ASSERT_TRUE(renderer->render(at, n, out.data() + at * 2));
    }
    EXPECT_LT(worstError(out, 0, 0, 5 * 48000 - 100,
                         [](Ticks t) { return testing::toneSample(kTone, t + 11); }),
              0.03);
    // No step bigger than the tone's own slope anywhere (a click would be one).
    double steepest = 0;
    for (size_t i = 2; i < out.size() - 200; i += 2) {
        steepest = std::max(steepest, double(std::abs(out[i] - out[i - 2])));
    }
    EXPECT_LT(steepest, 2 * 3.1416 * 440 / 48000 * 0.5 + 0.02);
}

TEST_F(AudioMixRendererTest, TracksSumAtTheirRampedVolumes) {
    Composition c;
    int32_t a = c.addTrack(TrackKind::audio);
    int32_t b = c.addTrack(TrackKind::audio);
    ASSERT_TRUE(c.insertRange(a, tone(), {0, 4 * 48000}, 0));
    ASSERT_TRUE(c.insertRange(b, high(), {0, 4 * 48000}, 0));
    AudioMix mix;
    AudioMixInput ducked(a);
    ducked.setVolumeRamp(1.0f, 0.2f, {48000, 960});
    ducked.setVolumeRamp(0.2f, 1.0f, {3 * 48000 - 960, 960});
    AudioMixInput music(b);
    music.setVolume(0.3f, 0);
    mix.inputs = {ducked, music};
    auto out = render(c, mix, 0, 4 * 48000);
    auto want = [&](Ticks t) {
        return testing::toneSample(kTone, t) * ducked.volumeAt(t) +
               testing::toneSample(kHighTone, t) * 0.3;
    };
    EXPECT_LT(worstError(out, 0, 0, 4 * 48000 - 100, want), 0.03);
    EXPECT_NEAR(ducked.volumeAt(48000 + 480), 0.6f, 1e-6);
}

TEST_F(AudioMixRendererTest, AnHourOfLoopsStaysSampleExactToTheEnd) {
    Composition c;
    int32_t a = c.addTrack(TrackKind::audio);
    // A two-second loop placed 1,800 times: one hour of output.
    const Ticks loop = 2 * 48000;
    for (int i = 0; i < 1800; ++i) {
        ASSERT_TRUE(c.insertRange(a, tone(), {48000 / 3, loop}, i * loop));
    }
    auto renderer = AudioMixRenderer::open(c, {});
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->duration(), 3600 * 48000);
    for (Ticks at : {Ticks{0}, Ticks{1800} * 48000 - 500, Ticks{3600} * 48000 - 2000}) {
        SCOPED_TRACE(at);
        std::vector<float> out(2 * 1000);
        ASSERT_TRUE(renderer->render(at, 1000, out.data()));
        auto want = [&](Ticks t) {
            if (t >= 3600 * 48000) {
                return 0.0;
            }
            return double(testing::toneSample(kTone, 48000 / 3 + t % loop));
        };
        EXPECT_LT(worstError(out, at, at, at + 1000, want), 0.03);
    }
}

TEST_F(AudioMixRendererTest, ManyLoudTracksStayBelowFullScaleWhileOneKeepsItsLevel) {
    // One movie with 50 AAC tracks of the same tone at -16 dBFS: summed as they are, they
    // would peak near +18 dBFS.
    const float level = std::pow(10.0f, -16.0f / 20);
    const ToneSpec quiet{440, level, 2, 48000};
    testing::TestMovieSpec spec;
    spec.video = false;
    spec.duration = 1;
    spec.audio = std::vector<ToneSpec>(50, quiet);
    const auto path = *dir_ / "fifty.m4a";
    ASSERT_TRUE(testing::writeTestMovie(path, spec));
    const Ticks frames = 48000 - 2048;  // clear of the encoder's last, padded block
    auto peakOf = [](const std::vector<float>& out) {
        float peak = 0;
        for (float v : out) {
            peak = std::max(peak, std::abs(v));
        }
        return peak;
    };
    auto mixOf = [&](int tracks) {
        Composition c;
        for (int i = 0; i < tracks; ++i) {
            EXPECT_TRUE(c.insertRange(c.addTrack(TrackKind::audio), {path, i}, {0, frames}, 0));
        }
        return c;
    };
    const Composition one = mixOf(1);
    const Composition fifty = mixOf(50);
    const auto single = render(one, {}, 0, frames);
    // One track is left as it is: its tone at its level.
    EXPECT_LT(
        worstError(single, 0, 0, frames, [&](Ticks t) { return testing::toneSample(quiet, t); }),
        0.03);
    EXPECT_NEAR(20 * std::log10(peakOf(single)), -16, 0.5);
    // Fifty are turned down to the ceiling, not bent: away from the start and the end,
    // where the limiter ramps, the sum is the one track's tone at the ceiling's level.
    const auto all = render(fifty, {}, 0, frames);
    EXPECT_LE(peakOf(all), AudioMixRenderer::kLimiterCeiling);
    const double gain = AudioMixRenderer::kLimiterCeiling / peakOf(single);
    EXPECT_LT(worstError(all, 0, 2 * AudioMixRenderer::kLimiterReach,
                         frames - 2 * AudioMixRenderer::kLimiterReach,
                         [&](Ticks t) { return single[2 * t] * gain; }),
              0.03);
    // The preview asks for the mix in blocks of its own, from where it seeks to: it must
    // get the very samples the export gets.
    struct Case {
        const char* name;
        const Composition* composition;
        const std::vector<float>* whole;
        Ticks block;
    };
    const Case cases[] = {
        {"one track, blocks of 441", &one, &single, 441},
        {"fifty tracks, blocks of 441", &fifty, &all, 441},
        {"fifty tracks, blocks of 4800", &fifty, &all, 4800},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto renderer = AudioMixRenderer::open(*k.composition, {});
        ASSERT_TRUE(renderer);
        // Blocks in order through the first third, then on from the middle, as after a
        // seek ahead.
        std::vector<float> blocks(k.whole->size(), 0.0f);
        std::vector<float> expected = *k.whole;
        const Ticks firstEnd = (frames / 3 + k.block - 1) / k.block * k.block;
        std::fill(expected.begin() + 2 * firstEnd, expected.begin() + 2 * (frames / 2), 0.0f);
        for (Ticks from : {Ticks{0}, frames / 2}) {
            for (Ticks at = from; at < (from == 0 ? frames / 3 : frames); at += k.block) {
                const int64_t count = std::min<int64_t>(k.block, frames - at);
                ASSERT_TRUE(renderer->render(at, count, blocks.data() + 2 * at));
            }
        }
        EXPECT_EQ(blocks, expected);
    }
}

TEST_F(AudioMixRendererTest, ScaledAudioIsRefused) {
    Composition c;
    int32_t a = c.addTrack(TrackKind::audio);
    ASSERT_TRUE(c.insertRange(a, tone(), {0, 48000}, 0));
    ASSERT_TRUE(c.scaleRange(a, {0, 48000}, 24000));
    EXPECT_FALSE(AudioMixRenderer::open(c, {}));
}

}  // namespace
}  // namespace vm::media
