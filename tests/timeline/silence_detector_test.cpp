#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "timeline/clip_map.h"
#include "timeline/silence_detector.h"

namespace vm {
namespace {

constexpr float kLoud = -20;
constexpr float kQuiet = -80;
const SilenceOptions kPlain{-40, 0, 0};

// An envelope whose RMS is loud on the given half-open hop runs and quiet elsewhere.
AudioEnvelope envelopeWith(double hops, std::size_t count, std::vector<std::pair<int, int>> loud,
                           double duration = -1) {
    std::vector<float> rms(count, kQuiet);
    for (auto [from, to] : loud) {
        for (int i = from; i < to; ++i)
            rms[static_cast<std::size_t>(i)] = kLoud;
    }
    if (duration < 0)
        duration = static_cast<double>(count) / hops;
    return AudioEnvelope(hops, duration, rms, rms);
}

// At 64 hops a second the maximum filter has radius 3 and every hop edge is exact in binary,
// so voiced spans can be placed on exact times: loud hops [a, b) give the span
// (a - 3) / 64 ... (b + 3) / 64.
AudioEnvelope voicedAt64(std::vector<std::pair<double, double>> spans, double duration = 10) {
    std::vector<std::pair<int, int>> runs;
    for (auto [from, to] : spans) {
        runs.push_back({static_cast<int>(from * 64) + 3, static_cast<int>(to * 64) - 3});
    }
    return envelopeWith(64, static_cast<std::size_t>(duration * 64), runs, duration);
}

KeptRange clip(double start, double end, std::optional<double> speed = {}) {
    return {Uuid::random(), start, end, speed};
}

void expectSpans(const std::vector<SilenceSpan>& actual,
                 const std::vector<std::pair<double, double>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].first, 1e-12) << "span " << i;
        EXPECT_NEAR(actual[i].end, expected[i].second, 1e-12) << "span " << i;
    }
}

void expectRanges(const std::vector<KeptRange>& actual,
                  const std::vector<std::pair<double, double>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].first, 1e-12) << "range " << i;
        EXPECT_NEAR(actual[i].end, expected[i].second, 1e-12) << "range " << i;
    }
}

TEST(SilenceDetector, MaxFilterTakesTheLargestValueWithinTheRadius) {
    struct Case {
        std::vector<float> values;
        long radius;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{1, 5, 2, 0, 0}, 0, {1, 5, 2, 0, 0}},
        {{1, 5, 2, 0, 0}, -2, {1, 5, 2, 0, 0}},
        {{7}, 3, {7}},
        {{}, 3, {}},
        {{1, 5, 2, 0, 0}, 1, {5, 5, 5, 2, 0}},
        {{1, 5, 2, 0, 0, 0, 9}, 2, {5, 5, 5, 5, 9, 9, 9}},
        {{3, 1, 2}, 100, {3, 3, 3}},
        {{-100, -100, -20, -100, -100, -100, -100}, 3, {-20, -20, -20, -20, -20, -20, -100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values) + " radius " + std::to_string(c.radius));
        EXPECT_EQ(SilenceDetector::maxFiltered(c.values, c.radius), c.expected);
    }
}

TEST(SilenceDetector, MaxFilterMatchesADirectScanOnRandomLevels) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> level(-100, 0);
    for (int round = 0; round < 200; ++round) {
        std::vector<float> values(rng() % 60 + 2);
        for (auto& v : values)
            v = level(rng);
        const long radius = static_cast<long>(rng() % 12);
        auto filtered = SilenceDetector::maxFiltered(values, radius);
        ASSERT_EQ(filtered.size(), values.size());
        const long n = static_cast<long>(values.size());
        for (long i = 0; i < n; ++i) {
            float best = values[static_cast<std::size_t>(i)];
            for (long j = std::max(0L, i - radius); j <= std::min(n - 1, i + radius); ++j) {
                best = std::max(best, values[static_cast<std::size_t>(j)]);
            }
            ASSERT_EQ(filtered[static_cast<std::size_t>(i)], best)
                << "round " << round << " index " << i;
        }
    }
}

TEST(SilenceDetector, FilterWidensEveryVoicedRunByThreeHopsAt50HopsPerSecond) {
    auto envelope = envelopeWith(50, 500, {{100, 250}});  // loud from 2.0 s to 5.0 s
    expectSpans(SilenceDetector::voicedSpans(envelope, kPlain), {{1.94, 5.06}});
}

TEST(SilenceDetector, FilterRadiusIsAHopsTwentiethRoundedHalfAwayFromZero) {
    struct Case {
        double hops;
        int radius;
    };
    const Case cases[] = {{50, 3}, {64, 3}, {90, 5}, {30, 2}, {10, 1}, {1, 1}, {4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hops);
        // One loud hop at index 40, far from both ends.
        auto envelope = envelopeWith(c.hops, 100, {{40, 41}});
        auto spans = SilenceDetector::voicedSpans(envelope, {-40, 0, 0});
        expectSpans(spans, {{(40 - c.radius) * (1 / c.hops), (41 + c.radius) * (1 / c.hops)}});
    }
}

TEST(SilenceDetector, AHopIsVoicedOnlyAboveTheThresholdAsA32BitFloat) {
    struct Case {
        float level;
        double threshold;
        bool voiced;
    };
    const Case cases[] = {
        {-40.0f, -40.0, false},
        {-39.999f, -40.0, true},
        {-40.001f, -40.0, false},
        // -40.0000001 rounds to -40 as a float, so a level of exactly -40 is not above it.
        {-40.0f, -40.0000001, false},
        {-100.0f, -100.0, false},
        {-99.9f, -100.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " against " << c.threshold);
        std::vector<float> rms(50, -120);
        std::fill(rms.begin() + 20, rms.begin() + 30, c.level);
        AudioEnvelope envelope(50, 1, rms, rms);
        EXPECT_EQ(SilenceDetector::voicedSpans(envelope, {c.threshold, 0, 0}).empty(), !c.voiced);
    }
}

TEST(SilenceDetector, ARunReachingTheLastHopEndsAtTheDuration) {
    auto envelope = envelopeWith(64, 640, {{320, 640}}, 9.99);
    expectSpans(SilenceDetector::voicedSpans(envelope, kPlain), {{317.0 / 64, 9.99}});
}

TEST(SilenceDetector, ShortGapsCloseWhenMinSilenceExceedsThem) {
    // Voiced 1...2 and 2.25...3: a gap of exactly 0.25 s.
    struct Case {
        double minSilence;
        std::vector<std::pair<double, double>> spans;
    };
    const Case cases[] = {
        {0, {{1, 2}, {2.25, 3}}},
        {0.25, {{1, 2}, {2.25, 3}}},
        {0.2500001, {{1, 3}}},
        {0.5, {{1, 3}}},
    };
    auto envelope = voicedAt64({{1, 2}, {2.25, 3}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minSilence);
        expectSpans(SilenceDetector::voicedSpans(envelope, {-40, c.minSilence, 0}), c.spans);
    }
}

TEST(SilenceDetector, PaddedSpansWithinAboutAThirdOfASecondMerge) {
    struct Case {
        double secondStart;  // the first span is 1...2
        double padding;
        std::vector<std::pair<double, double>> spans;
    };
    const Case cases[] = {
        {2.140625, 0, {{1, 3}}},               // 0.140625 apart: merged
        {2.15625, 0, {{1, 2}, {2.15625, 3}}},  // 0.15625 apart: kept apart
        {2.25, 0.0625, {{0.9375, 3.0625}}},    // padded 0.125 apart
        {2.25, 0.046875, {{0.953125, 2.046875}, {2.203125, 3.046875}}},  // padded 0.15625 apart
        {2.5, 0.25, {{0.75, 3.25}}},
        {2.5, 0.125, {{0.875, 2.125}, {2.375, 3.125}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondStart << " padding " << c.padding);
        auto envelope = voicedAt64({{1, 2}, {c.secondStart, 3}});
        expectSpans(SilenceDetector::voicedSpans(envelope, {-40, 0, c.padding}), c.spans);
    }
}

TEST(SilenceDetector, PaddingStopsAtZeroAndAtTheDuration) {
    auto envelope = voicedAt64({{0.25, 1}, {9, 9.75}}, 10);
    expectSpans(SilenceDetector::voicedSpans(envelope, {-40, 0, 0.5}), {{0, 1.5}, {8.5, 10}});
}

TEST(SilenceDetector, SpansOfSixHundredthsOfASecondOrLessAreDropped) {
    // Every hop loud: the single span runs from 0 to the duration.
    struct Case {
        double duration;
        bool kept;
    };
    const Case cases[] = {{0.05, false}, {0.06, false}, {0.0601, true}, {0.0625, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        auto envelope = envelopeWith(64, 4, {{0, 4}}, c.duration);
        EXPECT_EQ(SilenceDetector::voicedSpans(envelope, kPlain).size(), c.kept ? 1u : 0u);
    }
}

TEST(SilenceDetector, NoSpansWithoutLevelsOrDuration) {
    EXPECT_TRUE(
        SilenceDetector::voicedSpans(AudioEnvelope(50, 0, {-10, -10}, {-10, -10}), kPlain).empty());
    EXPECT_TRUE(SilenceDetector::voicedSpans(AudioEnvelope(50, 5, {}, {}), kPlain).empty());
}

TEST(SilenceDetector, PlanCutsAroundTheVoicedSpanOfOneClip) {
    const auto original = clip(0, 10, 1.5);
    auto plan = SilenceDetector::plan({original}, 10, voicedAt64({{2, 5}}), kPlain);
    expectSpans(plan.cuts, {{0, 2}, {5, 10}});
    expectRanges(plan.keep, {{2, 5}});
    EXPECT_NE(plan.keep[0].id, original.id);
    EXPECT_EQ(plan.keep[0].speed, 1.5);
    EXPECT_DOUBLE_EQ(plan.currentDuration, 10 / 1.5);
    EXPECT_DOUBLE_EQ(plan.resultDuration, 3 / 1.5);
}

TEST(SilenceDetector, PlanSnapsToClipEdgesWithinFifteenHundredths) {
    // Voiced 2...5 everywhere; the clip's start and end vary around the edges.
    struct Case {
        double clipStart, clipEnd;
        std::vector<std::pair<double, double>> keep;
        std::vector<std::pair<double, double>> cuts;
    };
    const Case cases[] = {
        {1.86, 5.14, {{1.86, 5.14}}, {}},
        {1.84, 5.16, {{2, 5}}, {{1.84, 2}, {5, 5.16}}},
        {2 - 0.15 + 1e-9, 5 + 0.15 - 1e-9, {{2 - 0.15 + 1e-9, 5 + 0.15 - 1e-9}}, {}},
        {2 - 0.15 - 1e-9, 5 + 0.15 + 1e-9, {{2, 5}}, {{2 - 0.15 - 1e-9, 2}, {5, 5 + 0.15 + 1e-9}}},
        {2, 5, {{2, 5}}, {}},
        {3, 4, {{3, 4}}, {}},
    };
    auto envelope = voicedAt64({{2, 5}});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clipStart << "..." << c.clipEnd);
        auto plan = SilenceDetector::plan({clip(c.clipStart, c.clipEnd)}, 10, envelope, kPlain);
        expectRanges(plan.keep, c.keep);
        expectSpans(plan.cuts, c.cuts);
    }
}

TEST(SilenceDetector, PlanIgnoresVoicedPiecesOfSixHundredthsOrLessInsideAClip) {
    // Voiced 2...5; the clip begins near the span's end, so only a sliver of voice is inside.
    struct Case {
        double clipStart;
        std::vector<std::pair<double, double>> keep;
        std::vector<std::pair<double, double>> cuts;
    };
    const Case cases[] = {
        {4.95, {}, {{4.95, 10}}},
        {5 - 0.06 + 1e-9, {}, {{5 - 0.06 + 1e-9, 10}}},
        {5 - 0.06 - 1e-9, {{5 - 0.06 - 1e-9, 5}}, {{5, 10}}},
        {4.9, {{4.9, 5}}, {{5, 10}}},
        {4.9995, {}, {{4.9995, 10}}},
    };
    auto envelope = voicedAt64({{2, 5}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipStart);
        auto plan = SilenceDetector::plan({clip(c.clipStart, 10)}, 10, envelope, kPlain);
        expectRanges(plan.keep, c.keep);
        expectSpans(plan.cuts, c.cuts);
    }
}

TEST(SilenceDetector, PlanWithoutVoiceCutsEveryClip) {
    auto quiet = envelopeWith(50, 500, {});
    auto plan = SilenceDetector::plan({clip(4, 6), clip(0, 2)}, 10, quiet, kPlain);
    EXPECT_TRUE(plan.keep.empty());
    expectSpans(plan.cuts, {{0, 2}, {4, 6}});
    EXPECT_DOUBLE_EQ(plan.currentDuration, 4);
    EXPECT_EQ(plan.resultDuration, 0);
}

TEST(SilenceDetector, PlanCutsAClipWithoutVoiceWhole) {
    auto plan = SilenceDetector::plan({clip(0, 1.5), clip(2, 5), clip(6, 8)}, 10,
                                      voicedAt64({{2.5, 4}}), kPlain);
    expectRanges(plan.keep, {{2.5, 4}});
    expectSpans(plan.cuts, {{0, 1.5}, {2, 2.5}, {4, 5}, {6, 8}});
}

TEST(SilenceDetector, PlanMinSilenceDecidesWhetherAPauseIsCut) {
    // Voiced 1...2 and 2.3...3.5 (0.3 s apart), inside one clip 0...5.
    struct Case {
        double minSilence;
        std::vector<std::pair<double, double>> keep;
        std::vector<std::pair<double, double>> cuts;
    };
    const Case cases[] = {
        {0.5, {{1, 3.5}}, {{0, 1}, {3.5, 5}}},
        {0.2, {{1, 2}, {2.296875, 3.5}}, {{0, 1}, {2, 2.296875}, {3.5, 5}}},
    };
    auto envelope = voicedAt64({{1, 2}, {2.296875, 3.5}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minSilence);
        auto plan = SilenceDetector::plan({clip(0, 5)}, 10, envelope, {-40, c.minSilence, 0});
        expectRanges(plan.keep, c.keep);
        expectSpans(plan.cuts, c.cuts);
    }
}

TEST(SilenceDetector, PlanCountsClipsByTheClipMapRule) {
    auto quiet = envelopeWith(50, 500, {});
    // 1.1 ms counts as a clip, 0.5 ms and an inverted clip do not.
    auto plan =
        SilenceDetector::plan({clip(3, 3.0011), clip(5, 5.0005), clip(7, 6)}, 10, quiet, kPlain);
    ASSERT_EQ(plan.cuts.size(), 1u);
    EXPECT_EQ(plan.cuts[0], (SilenceSpan{3, 3.0011}));
    EXPECT_NEAR(plan.currentDuration, 0.0011, 1e-12);
}

TEST(SilenceDetector, PlanCountsClipSpeedsInBothDurations) {
    auto plan = SilenceDetector::plan({clip(0, 4), clip(4, 10, 2)}, 10,
                                      voicedAt64({{1, 3}, {6, 8}}), kPlain);
    expectRanges(plan.keep, {{1, 3}, {6, 8}});
    EXPECT_EQ(plan.keep[0].speed, std::nullopt);
    EXPECT_EQ(plan.keep[1].speed, 2.0);
    EXPECT_DOUBLE_EQ(plan.currentDuration, 4 + 3);
    EXPECT_DOUBLE_EQ(plan.resultDuration, 2 + 1);
}

TEST(SilenceDetector, PlanReturnsKeptRangesInTimeOrderWithFreshIdentities) {
    // Overlapping clips: the later-starting clip keeps a range that begins before the
    // earlier clip's second kept range.
    const auto a = clip(0, 10);
    const auto b = clip(1, 4);
    auto plan = SilenceDetector::plan({a, b}, 10, voicedAt64({{2, 3}, {7, 8}}), kPlain);
    expectRanges(plan.keep, {{2, 3}, {2, 3}, {7, 8}});
    for (const auto& range : plan.keep) {
        EXPECT_NE(range.id, a.id);
        EXPECT_NE(range.id, b.id);
    }
    EXPECT_NE(plan.keep[0].id, plan.keep[1].id);
}

TEST(SilenceDetector, PlanOfNoClipsIsEmpty) {
    auto plan = SilenceDetector::plan({}, 10, voicedAt64({{2, 5}}), kPlain);
    EXPECT_EQ(plan, SilencePlan{});
}

TEST(SilenceDetector, PlanKeepsAWholeClipAsANewRange) {
    const auto original = clip(2, 5);
    auto plan = SilenceDetector::plan({original}, 10, voicedAt64({{1, 6}}), kPlain);
    expectRanges(plan.keep, {{2, 5}});
    EXPECT_NE(plan.keep[0].id, original.id);
    EXPECT_TRUE(plan.cuts.empty());
}

TEST(SilenceDetector, PlanOverManyClipsKeepsOnlyVoiceAndNeverOverlapsAClip) {
    // Random clips over random voice: every kept range lies inside some clip and inside the
    // (padded) voiced stretches, cuts and kept ranges of a clip tile it, and durations add up.
    std::mt19937 rng(11);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::pair<int, int>> loud;
        for (int hop = 0; hop < 64 * 60;) {
            int quiet = static_cast<int>(rng() % 200);
            int voiced = static_cast<int>(rng() % 200) + 1;
            loud.push_back({hop + quiet, std::min(hop + quiet + voiced, 64 * 60)});
            hop += quiet + voiced;
        }
        auto envelope = envelopeWith(64, 64 * 60, loud);
        std::vector<KeptRange> clips;
        for (double t = 0; t < 58;) {
            double start = t + (rng() % 100) / 50.0;
            double end = start + 0.5 + (rng() % 300) / 50.0;
            clips.push_back(clip(start, std::min(end, 60.0)));
            t = end;
        }
        SilenceOptions options{-40, (rng() % 50) / 100.0, (rng() % 30) / 100.0};
        auto plan = SilenceDetector::plan(clips, 60, envelope, options);
        auto voiced = SilenceDetector::voicedSpans(envelope, options);
        double kept = 0;
        double cut = 0;
        for (const auto& range : plan.keep) {
            kept += range.end - range.start;
            bool inClip = std::any_of(clips.begin(), clips.end(), [&](const KeptRange& c) {
                return c.start <= range.start && range.end <= c.end;
            });
            EXPECT_TRUE(inClip) << "round " << round;
        }
        for (const auto& span : plan.cuts)
            cut += span.end - span.start;
        double total = 0;
        for (const auto& c : clips)
            total += c.end - c.start;
        EXPECT_NEAR(kept + cut, total, 1e-6) << "round " << round;
        EXPECT_TRUE(std::is_sorted(
            plan.keep.begin(), plan.keep.end(),
            [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; }));
        EXPECT_NEAR(plan.currentDuration, total, 1e-6);
        EXPECT_NEAR(plan.resultDuration, kept, 1e-6);
        EXPECT_FALSE(voiced.empty());
    }
}

TEST(SilenceSpan, IdentityJoinsShortestDecimalTexts) {
    struct Case {
        SilenceSpan span;
        const char* id;
    };
    const Case cases[] = {
        {{2, 5}, "2-5"},
        {{1.94, 5.06}, "1.94-5.06"},
        {{0.1, 0.1 + 0.2}, "0.1-0.30000000000000004"},
        {{0, 1e-7}, "0-1e-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.span.id(), c.id);
    }
}

}  // namespace
}  // namespace vm
