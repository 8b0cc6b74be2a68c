#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "timeline/voiceover_planner.h"

namespace vm {
namespace {

using Duck = VoiceoverPlanner::Duck;
using Piece = VoiceoverPlanner::Piece;

const std::string kTake = "voiceover/take-1.m4a";

VoiceoverSegment mute(double start, double end, double originalVolume) {
    return {Uuid::random(), start, end, std::nullopt, 0, std::nullopt, 1, originalVolume};
}

VoiceoverSegment narration(double start, double end, double fileOffset = 0, double volume = 1,
                           double originalVolume = 0, const std::string& file = kTake) {
    return {Uuid::random(), start, end, file, fileOffset, std::nullopt, volume, originalVolume};
}

KeptRange clip(double start, double end, std::optional<double> speed = {}) {
    return {Uuid::random(), start, end, speed};
}

void expectDucks(const std::vector<Duck>& actual, const std::vector<Duck>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-12) << "duck " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-12) << "duck " << i;
        EXPECT_DOUBLE_EQ(actual[i].level, expected[i].level) << "duck " << i;
    }
}

void expectPieces(const std::vector<Piece>& actual, const std::vector<Piece>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].file, expected[i].file) << "piece " << i;
        EXPECT_NEAR(actual[i].outputStart, expected[i].outputStart, 1e-12) << "piece " << i;
        EXPECT_NEAR(actual[i].fileStart, expected[i].fileStart, 1e-12) << "piece " << i;
        EXPECT_NEAR(actual[i].duration, expected[i].duration, 1e-12) << "piece " << i;
        EXPECT_DOUBLE_EQ(actual[i].volume, expected[i].volume) << "piece " << i;
    }
}

TEST(VoiceoverPlanner, NothingToPlanGivesEmptyLists) {
    const VoiceoverPlanner::FileDurations lengths{{kTake, 10}};
    EXPECT_TRUE(VoiceoverPlanner::ducks({}, {clip(0, 5)}, 5).empty());
    EXPECT_TRUE(VoiceoverPlanner::pieces({}, {clip(0, 5)}, 5, lengths).empty());
    EXPECT_TRUE(VoiceoverPlanner::packTracks({}).empty());
    // A segment over a cut only.
    const std::vector<VoiceoverSegment> outside{narration(6, 8)};
    EXPECT_TRUE(VoiceoverPlanner::ducks(outside, {clip(0, 5), clip(9, 12)}, 12).empty());
    EXPECT_TRUE(VoiceoverPlanner::pieces(outside, {clip(0, 5), clip(9, 12)}, 12, lengths).empty());
}

TEST(VoiceoverPlanner, OnlyLevelsBelowTheUnloweredMarkDuck) {
    struct Case {
        double originalVolume;
        std::vector<Duck> ducks;
    };
    const Case cases[] = {
        {1, {}},          {0.999, {}},         {0.9989, {{2, 4, 0.9989}}}, {0.25, {{2, 4, 0.25}}},
        {0, {{2, 4, 0}}}, {-0.5, {{2, 4, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.originalVolume);
        expectDucks(VoiceoverPlanner::ducks({mute(2, 4, c.originalVolume)}, {clip(0, 10)}, 10),
                    c.ducks);
    }
}

TEST(VoiceoverPlanner, DucksFollowClipOffsetsAndSpeeds) {
    struct Case {
        const char* name;
        std::vector<KeptRange> clips;
        VoiceoverSegment segment;
        std::vector<Duck> ducks;
    };
    const Case cases[] = {
        {"across a cut the spans meet in the output",
         {clip(0, 2), clip(3, 5)},
         mute(1, 4, 0),
         {{1, 3, 0}}},
        {"a clip at speed 2 compresses the span",
         {clip(0, 2), clip(2, 6, 2)},
         mute(3, 6, 0.3),
         {{2.5, 4, 0.3}}},
        {"a speed of 10 counts as 4", {clip(0, 8, 10)}, mute(0, 8, 0.5), {{0, 2, 0.5}}},
        {"the segment is cut to the clips", {clip(2, 3)}, mute(0, 10, 0), {{0, 1, 0}}},
        {"end before start lowers nothing", {clip(0, 10)}, mute(5, 4, 0), {}},
        {"no clips: one range over the recording", {}, mute(1, 2, 0), {{1, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectDucks(VoiceoverPlanner::ducks({c.segment}, c.clips, 10), c.ducks);
    }
}

TEST(VoiceoverPlanner, OverlapsTakeTheLowestLevel) {
    auto ducks = VoiceoverPlanner::ducks({mute(1, 3, 0.3), mute(2, 4, 0.6)}, {clip(0, 10)}, 10);
    expectDucks(ducks, {{1, 3, 0.3}, {3, 4, 0.6}});
    auto nested = VoiceoverPlanner::ducks({mute(1, 6, 0.6), mute(2, 3, 0.1)}, {clip(0, 10)}, 10);
    expectDucks(nested, {{1, 2, 0.6}, {2, 3, 0.1}, {3, 6, 0.6}});
}

TEST(VoiceoverPlanner, ShortGapsAreBridgedAtTheMilderLevel) {
    struct Case {
        double secondStart;  // the first duck is 0.5...1 at level 0, the second ends at 3 at 0.25
        std::vector<Duck> ducks;
    };
    const Case cases[] = {
        {1.03, {{0.5, 1, 0}, {1, 3, 0.25}}},    {1.0499, {{0.5, 1, 0}, {1, 3, 0.25}}},
        {1.05, {{0.5, 1, 0}, {1.05, 3, 0.25}}}, {1.0625, {{0.5, 1, 0}, {1.0625, 3, 0.25}}},
        {1, {{0.5, 1, 0}, {1, 3, 0.25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondStart);
        auto ducks = VoiceoverPlanner::ducks({mute(0.5, 1, 0), mute(c.secondStart, 3, 0.25)},
                                             {clip(0, 10)}, 10);
        expectDucks(ducks, c.ducks);
    }
    // Bridging takes the larger of the two neighbouring levels, whichever side it is on.
    auto reversed =
        VoiceoverPlanner::ducks({mute(1, 2, 0.4), mute(2.02, 3, 0.1)}, {clip(0, 10)}, 10);
    expectDucks(reversed, {{1, 2.02, 0.4}, {2.02, 3, 0.1}});
}

TEST(VoiceoverPlanner, SliversAndNearlyEqualLevelsAreAbsorbed) {
    struct Case {
        const char* name;
        std::vector<VoiceoverSegment> segments;
        std::vector<Duck> ducks;
    };
    const Case cases[] = {
        {"a deeper sliver shorter than 0.5 ms",
         {mute(1, 3, 0.3), mute(2, 2.0003, 0)},
         {{1, 3, 0.3}}},
        {"a deeper piece of 0.6 ms stays",
         {mute(1, 3, 0.3), mute(2, 2.0006, 0)},
         {{1, 2, 0.3}, {2, 2.0006, 0}, {2.0006, 3, 0.3}}},
        {"levels less than 1e-6 apart join",
         {mute(1, 2, 0.3), mute(2, 3, 0.3000005)},
         {{1, 3, 0.3}}},
        {"levels 2e-6 apart stay apart",
         {mute(1, 2, 0.3), mute(2, 3, 0.300002)},
         {{1, 2, 0.3}, {2, 3, 0.300002}}},
        {"a lone sliver is dropped", {mute(1, 1.0003, 0)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectDucks(VoiceoverPlanner::ducks(c.segments, {clip(0, 10)}, 10), c.ducks);
    }
}

TEST(VoiceoverPlanner, DucksOverRandomSegmentsAreSortedSeparateAndAtTheLowestCoveringLevel) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 100; ++round) {
        std::vector<KeptRange> clips;
        for (double t = 0; t < 60;) {
            double start = t + unit(rng) * 2;
            double end = start + 0.5 + unit(rng) * 8;
            clips.push_back(
                clip(start, end,
                     rng() % 3 == 0 ? std::optional<double>(0.5 + unit(rng) * 2) : std::nullopt));
            t = end;
        }
        std::vector<VoiceoverSegment> segments;
        for (int i = 0; i < 30; ++i) {
            double start = unit(rng) * 60;
            segments.push_back(mute(start, start + unit(rng) * 6, std::floor(unit(rng) * 10) / 10));
        }
        auto ducks = VoiceoverPlanner::ducks(segments, clips, 60);
        for (std::size_t i = 0; i < ducks.size(); ++i) {
            EXPECT_GE(ducks[i].end - ducks[i].start, 0.0005);
            EXPECT_LT(ducks[i].level, 0.999);
            if (i > 0) {
                EXPECT_LE(ducks[i - 1].end, ducks[i].start + 1e-12);
            }
        }
        // Brute force: at output times well inside one lowering, the lowest covering level holds.
        std::vector<Duck> raw;
        for (const auto& segment : segments) {
            double offset = 0;
            auto sorted = clips;
            std::stable_sort(
                sorted.begin(), sorted.end(),
                [](const KeptRange& a, const KeptRange& b) { return a.start < b.start; });
            for (const auto& c : sorted) {
                double lo = std::max(c.start, segment.start);
                double hi = std::min(c.end, segment.end);
                double speed = c.effectiveSpeed();
                if (lo < hi && segment.originalVolume < 0.999) {
                    raw.push_back({offset + (lo - c.start) / speed, offset + (hi - c.start) / speed,
                                   segment.originalVolume});
                }
                offset += (c.end - c.start) / speed;
            }
        }
        for (int probe = 0; probe < 200; ++probe) {
            double t = unit(rng) * 60;
            double lowest = 2;
            bool nearEdge = false;
            for (const auto& duck : raw) {
                if (std::abs(t - duck.start) < 0.001 || std::abs(t - duck.end) < 0.001)
                    nearEdge = true;
                if (duck.start < t && t < duck.end)
                    lowest = std::min(lowest, duck.level);
            }
            if (nearEdge || lowest > 1)
                continue;
            auto hit = std::find_if(ducks.begin(), ducks.end(),
                                    [&](const Duck& d) { return d.start <= t && t <= d.end; });
            ASSERT_NE(hit, ducks.end()) << "round " << round << " t " << t;
            EXPECT_NEAR(hit->level, lowest, 1e-6) << "round " << round << " t " << t;
        }
    }
}

TEST(VoiceoverPlanner, PiecesFollowTheFileOverSpeedOneClips) {
    struct Case {
        const char* name;
        std::vector<KeptRange> clips;
        VoiceoverSegment segment;
        double fileLength;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"one clip", {clip(0, 10)}, narration(2, 5), 10, {{kTake, 2, 0, 3, 1}}},
        {"a file offset plays from inside the file",
         {clip(0, 10)},
         narration(2, 5, 1.5),
         10,
         {{kTake, 2, 1.5, 3, 1}}},
        {"a negative offset starts the file later",
         {clip(0, 10)},
         narration(2, 5, -1),
         10,
         {{kTake, 3, 0, 2, 1}}},
        {"cut at the file's end", {clip(0, 10)}, narration(2, 5), 1.5, {{kTake, 2, 0, 1.5, 1}}},
        {"across a cut: two pieces meeting in the output",
         {clip(0, 3), clip(5, 10)},
         narration(2, 7),
         10,
         {{kTake, 2, 0, 1, 1}, {kTake, 3, 3, 2, 1}}},
        {"across touching clips: one piece",
         {clip(0, 3), clip(3, 10)},
         narration(2, 7),
         10,
         {{kTake, 2, 0, 5, 1}}},
        {"a clip after a cut shifts the output",
         {clip(1, 2), clip(4, 10)},
         narration(5, 6),
         10,
         {{kTake, 2, 0, 1, 1}}},
        {"a stored speed of exactly 1 plays",
         {clip(0, 10, 1)},
         narration(2, 5),
         10,
         {{kTake, 2, 0, 3, 1}}},
        {"speed 2 plays nothing", {clip(0, 10, 2)}, narration(2, 5), 10, {}},
        {"speed 2 beside speed 1",
         {clip(0, 3), clip(3, 10, 2)},
         narration(2, 5),
         10,
         {{kTake, 2, 0, 1, 1}}},
        {"no clips: one range over the recording", {}, narration(2, 5), 10, {{kTake, 2, 0, 3, 1}}},
        {"volume 5 plays at 2", {clip(0, 10)}, narration(2, 5, 0, 5), 10, {{kTake, 2, 0, 3, 2}}},
        {"a negative volume plays at 0",
         {clip(0, 10)},
         narration(2, 5, 0, -1),
         10,
         {{kTake, 2, 0, 3, 0}}},
        {"end before start", {clip(0, 10)}, narration(5, 2), 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pieces = VoiceoverPlanner::pieces({c.segment}, c.clips, 10, {{kTake, c.fileLength}});
        expectPieces(pieces, c.pieces);
    }
}

TEST(VoiceoverPlanner, PiecesShorterThanFiveMillisecondsAreDropped) {
    struct Case {
        double fileLength;
        std::size_t count;
    };
    const Case cases[] = {{0.004, 0}, {0.0049, 0}, {0.005, 1}, {0.006, 1}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileLength);
        auto pieces =
            VoiceoverPlanner::pieces({narration(2, 5)}, {clip(0, 10)}, 10, {{kTake, c.fileLength}});
        EXPECT_EQ(pieces.size(), c.count);
    }
    // An offset past the file's end leaves nothing to play.
    EXPECT_TRUE(
        VoiceoverPlanner::pieces({narration(2, 5, 12)}, {clip(0, 10)}, 10, {{kTake, 10}}).empty());
}

TEST(VoiceoverPlanner, OnlySegmentsWithAKnownFilePlay) {
    const VoiceoverPlanner::FileDurations lengths{{kTake, 10}};
    EXPECT_TRUE(VoiceoverPlanner::pieces({mute(1, 3, 0)}, {clip(0, 10)}, 10, lengths).empty());
    EXPECT_TRUE(VoiceoverPlanner::pieces({narration(1, 3, 0, 1, 0, "voiceover/other.m4a")},
                                         {clip(0, 10)}, 10, lengths)
                    .empty());
    // A mute section still lowers the recording's audio.
    EXPECT_EQ(VoiceoverPlanner::ducks({mute(1, 3, 0)}, {clip(0, 10)}, 10).size(), 1u);
}

TEST(VoiceoverPlanner, PiecesAreSortedByOutputStartThenFileStartThenFile) {
    const std::string a = "voiceover/a.m4a";
    const std::string b = "voiceover/b.m4a";
    auto pieces =
        VoiceoverPlanner::pieces({narration(4, 5, 0, 1, 0, b), narration(1, 2, 3, 1, 0, b),
                                  narration(1, 2, 3, 1, 0, a), narration(1, 2, 1, 1, 0, b)},
                                 {clip(0, 10)}, 10, {{a, 10}, {b, 10}});
    expectPieces(pieces, {{b, 1, 1, 1, 1}, {a, 1, 3, 1, 1}, {b, 1, 3, 1, 1}, {b, 4, 0, 1, 1}});
}

Piece at(double outputStart, double duration, const std::string& file = kTake) {
    return {file, outputStart, 0, duration, 1};
}

TEST(VoiceoverPlanner, PackingPutsEachPieceOnTheFirstTrackThatHasEnded) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<std::size_t> trackSizes;
    };
    const Case cases[] = {
        {"starting 0.5 ms before the previous ends", {at(0, 1), at(0.9995, 1)}, {2}},
        {"starting 0.6 ms before the previous ends", {at(0, 1), at(0.9994, 1)}, {1, 1}},
        {"three overlapping pieces", {at(0, 3), at(1, 3), at(2, 3)}, {1, 1, 1}},
        {"the first track made wins", {at(0, 5), at(1, 1), at(6, 1)}, {2, 1}},
        {"given out of order", {at(6, 1), at(1, 1), at(0, 5)}, {2, 1}},
        {"back to back", {at(0, 1), at(1, 1), at(2, 1)}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracks = VoiceoverPlanner::packTracks(c.pieces);
        ASSERT_EQ(tracks.size(), c.trackSizes.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(tracks[i].size(), c.trackSizes[i]) << "track " << i;
            for (std::size_t j = 1; j < tracks[i].size(); ++j) {
                EXPECT_LE(tracks[i][j - 1].outputStart, tracks[i][j].outputStart);
            }
        }
    }
    auto tracks = VoiceoverPlanner::packTracks({at(6, 1), at(1, 1), at(0, 5)});
    EXPECT_EQ(tracks[0][0].outputStart, 0);
    EXPECT_EQ(tracks[0][1].outputStart, 6);
    EXPECT_EQ(tracks[1][0].outputStart, 1);
}

}  // namespace
}  // namespace vm
