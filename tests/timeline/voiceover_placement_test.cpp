#include <gtest/gtest.h>

#include <cmath>

#include "timeline/voiceover_placement.h"
#include "timeline/voiceover_planner.h"

namespace vm {
namespace {

using namespace VoiceoverPlanner;

const std::string kTake = "voiceover/take-1.m4a";

VoiceoverSegment segment(double start, double end, double fileOffset = 0,
                         std::optional<std::string> file = kTake, double originalVolume = 0) {
    return {Uuid::random(), start, end, file, fileOffset, std::nullopt, 1, originalVolume};
}

KeptRange clip(double start, double end, std::optional<double> speed = {}) {
    return {Uuid::random(), start, end, speed};
}

struct Span {
    double start;
    double end;
    double fileOffset;
};

void expectSpans(const std::vector<VoiceoverSegment>& actual, const std::vector<Span>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << "piece " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << "piece " << i;
        EXPECT_NEAR(actual[i].fileOffset, expected[i].fileOffset, 1e-9) << "piece " << i;
    }
}

TEST(VoiceoverCarve, CutsExistingSegmentsAroundNewOnes) {
    struct Case {
        const char* name;
        Span existing;
        std::vector<std::pair<double, double>> cuts;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"no cuts", {2, 10, 1}, {}, {{2, 10, 1}}},
        {"only empty cuts", {2, 10, 1}, {{5, 5}, {7, 6}}, {{2, 10, 1}}},
        {"inside", {2, 10, 1}, {{4, 6}}, {{2, 4, 1}, {6, 10, 5}}},
        {"over the left part", {2, 10, 0}, {{0, 3}}, {{3, 10, 1}}},
        {"over the right part", {2, 10, 0}, {{8, 12}}, {{2, 8, 0}}},
        {"touching the start", {2, 10, 0}, {{0, 2}}, {{2, 10, 0}}},
        {"touching the end", {2, 10, 0}, {{10, 12}}, {{2, 10, 0}}},
        {"equal", {2, 10, 0}, {{2, 10}}, {}},
        {"larger", {2, 10, 0}, {{1, 11}}, {}},
        {"two inside", {0, 10, 0}, {{6, 7}, {2, 3}}, {{0, 2, 0}, {3, 6, 3}, {7, 10, 7}}},
        {"remainder of exactly 0.05 s", {0, 1, 0}, {{0.05, 1}}, {{0, 0.05, 0}}},
        {"remainder of 0.049 s", {0, 1, 0}, {{0.049, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceoverSegment old = segment(c.existing.start, c.existing.end, c.existing.fileOffset);
        std::vector<VoiceoverSegment> around;
        for (auto [start, end] : c.cuts)
            around.push_back(segment(start, end, 0, "voiceover/take-2.m4a"));
        auto carved = carve({old}, around);
        expectSpans(carved, c.expected);
        for (size_t i = 0; i < carved.size(); ++i) {
            EXPECT_EQ(carved[i].file, old.file);
            // The leftmost piece keeps the identity; pieces split off get new ones.
            bool keepsId = i == 0;
            EXPECT_EQ(carved[i].id == old.id, keepsId) << "piece " << i;
        }
    }
}

TEST(VoiceoverCarve, ShortSegmentsGoOnlyWhenSomethingIsCutAndMuteSectionsCarveAlike) {
    VoiceoverSegment tiny = segment(20, 20.03);
    VoiceoverSegment mute = muteSection(2, 10, 0.25);
    EXPECT_EQ(carve({tiny, mute}, {}), (std::vector<VoiceoverSegment>{tiny, mute}));
    VoiceoverSegment added = segment(4, 6);
    auto carved = carve({tiny, mute}, {added});
    expectSpans(carved, {{2, 4, 0}, {6, 10, 4}});
    EXPECT_EQ(carved[0].originalVolume, 0.25);
    EXPECT_FALSE(carved[1].file);
    for (const auto& piece : carved)
        EXPECT_NE(piece.id, added.id);
}

TEST(VoiceoverPlacement, PiecesFollowTheClipsThatPlayAtNormalSpeed) {
    // Clips: 0-4 s (output 0-4), a cut, 10-14 s (output 4-8), then 14-18 s at 2× (8-10).
    std::vector<KeptRange> clips{clip(0, 4), clip(10, 14), clip(14, 18, 2.0)};
    // Spoken from output 3 to 7 with the file at 0.5 s then: one piece per clip, the file
    // position continuing across the cut.
    auto across = place(kTake, 10, 3, 7, 0.5, 0, clips, 20);
    expectSpans(across.segments, {{3, 4, 0.5}, {10, 13, 1.5}});
    EXPECT_EQ(across.silentSeconds, 0);
    EXPECT_EQ(across.segments[0].fileDuration, 10);
    EXPECT_EQ(across.segments[0].volume, 1);

    // Adjacent clips without a cut make one piece.
    auto adjacent = place(kTake, 10, 1, 6, 0, 0, {clip(0, 3), clip(3, 8)}, 8);
    expectSpans(adjacent.segments, {{1, 6, 0}});

    // Over the 2× clip nothing is placed; its time is counted.
    auto fast = place(kTake, 10, 7, 10, 0, 0, clips, 20);
    expectSpans(fast.segments, {{13, 14, 0}});
    EXPECT_NEAR(fast.silentSeconds, 2, 1e-12);

    // The file runs out before the span does; a file that starts later shifts the start.
    auto shortFile = place(kTake, 1.5, 0, 4, 0, 0, clips, 20);
    expectSpans(shortFile.segments, {{0, 1.5, 0}});
    auto lateFile = place(kTake, 10, 1, 4, -0.5, 0, clips, 20);
    expectSpans(lateFile.segments, {{1.5, 4, 0}});
}

TEST(VoiceoverPlacement, InsertingDropsTheReplacedSegmentAndCarvesTheRest) {
    VoiceoverSegment kept = segment(0, 10);
    VoiceoverSegment replaced = segment(20, 25);
    VoiceoverSegment added = segment(4, 6, 0, "voiceover/take-2.m4a");
    auto list = withInserted({kept, replaced}, {added}, replaced.id);
    ASSERT_EQ(list.size(), 3u);
    expectSpans(list, {{0, 4, 0}, {6, 10, 6}, {4, 6, 0}});
    EXPECT_EQ(list.back(), added);
    EXPECT_EQ(withInserted({kept, replaced}, {}, replaced.id),
              (std::vector<VoiceoverSegment>{kept, replaced}));
}

TakeRequest takeOver(double start, double end, double lead, std::optional<Uuid> replacing = {}) {
    const double playHost = 1000;
    return {RecordedTake{playHost - lead, lead + (end - start) + 0.2},
            kTake,
            replacing,
            start,
            end,
            playHost};
}

TEST(VoiceoverTakePlan, AlignsTheTakeWithThePlaybackItWasSpokenTo) {
    std::vector<KeptRange> clips{clip(0, 30)};
    // 2.46 s of countdown and lead-in were recorded before playback started.
    auto plan = planTake(takeOver(5, 9, 2.46), {}, clips, 30);
    expectSpans(plan.segments, {{5, 9, 2.46}});
    EXPECT_EQ(plan.notice, "Voiceover recorded — press Space to hear it");
    EXPECT_FALSE(plan.deleteFile);
    EXPECT_EQ(plan.playhead, 5);
    EXPECT_EQ(plan.segments[0].originalVolume, 0);

    // A microphone that started 0.1 s after playback: placed 0.1 s later, from its start.
    auto late = planTake(takeOver(5, 9, -0.1), {}, clips, 30);
    expectSpans(late.segments, {{5.1, 9, 0}});
    EXPECT_NEAR(late.playhead, 5.1, 1e-12);

    TakeRequest nothing = takeOver(5, 9, 1);
    nothing.take.reset();
    auto none = planTake(nothing, {}, clips, 30);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(none.notice, "No sound arrived from the microphone — nothing was added");
    EXPECT_FALSE(none.deleteFile);
}

TEST(VoiceoverTakePlan, RefusesWhatCannotBePlacedAndLetsTheFileGo) {
    std::vector<KeptRange> clips{clip(0, 10), clip(10, 20, 2.0)};
    auto tooShort = planTake(takeOver(2, 2.2, 1), {}, clips, 20);
    EXPECT_EQ(tooShort.notice, "Too short — nothing was added");
    EXPECT_TRUE(tooShort.deleteFile);
    EXPECT_TRUE(tooShort.segments.empty());

    VoiceoverSegment section = muteSection(2, 2.2, 0);
    auto shortReplacement = planTake(takeOver(2, 2.2, 1, section.id), {section}, clips, 20);
    EXPECT_EQ(shortReplacement.notice, "Voiceover recorded — press Space to hear it");
    EXPECT_EQ(shortReplacement.segments.size(), 1u);

    auto fast = planTake(takeOver(11, 14, 1), {}, clips, 20);
    EXPECT_EQ(fast.notice, "Sped-up clips are silent — set the clip to 1× to narrate over it");
    EXPECT_TRUE(fast.deleteFile);
    EXPECT_TRUE(fast.segments.empty());

    auto partly = planTake(takeOver(8, 12, 1), {}, clips, 20);
    EXPECT_EQ(partly.notice,
              "Voiceover recorded — sped-up clips stay silent. Press Space to hear it");
    expectSpans(partly.segments, {{8, 10, 1}});
}

TEST(VoiceoverTakePlan, ReRecordingKeepsTheOldLevelWhereTheNewTakeDoesNotReach) {
    std::vector<KeptRange> clips{clip(0, 30)};
    VoiceoverSegment section = muteSection(4, 12, 0.25);
    // Finished halfway through the 8 s section.
    auto plan = planTake(takeOver(4, 8, 1, section.id), {section}, clips, 30);
    ASSERT_EQ(plan.segments.size(), 2u);
    expectSpans({plan.segments[0]}, {{4, 8, 1}});
    EXPECT_EQ(plan.segments[0].originalVolume, 0.25);
    EXPECT_FALSE(plan.segments[1].file);
    expectSpans({plan.segments[1]}, {{8, 12, 4}});
    EXPECT_EQ(plan.segments[1].originalVolume, 0.25);
    EXPECT_NE(plan.segments[1].id, section.id);

    VoiceoverSegment mixed = segment(4, 12, 0, kTake, 1.0);
    auto over = planTake(takeOver(4, 8, 1, mixed.id), {mixed}, clips, 30);
    ASSERT_EQ(over.segments.size(), 1u);
    EXPECT_EQ(over.segments[0].originalVolume, 1.0);
}

TEST(VoiceoverImportPlan, PlacesTheFileFromThePlayheadUpToTheEnd) {
    std::vector<KeptRange> clips{clip(0, 20)};
    auto plan = planImport("voiceover/import-1.mp3", "Intro", 8, 15, 20, clips, 20);
    expectSpans(plan.segments, {{15, 20, 0}});
    EXPECT_EQ(plan.segments[0].fileDuration, 8);
    EXPECT_EQ(plan.segments[0].originalVolume, 0);
    EXPECT_EQ(plan.notice, "Placed “Intro” at the playhead");

    std::vector<KeptRange> fast{clip(0, 10), clip(10, 20, 2.0)};
    auto partly = planImport("voiceover/import-1.mp3", "Intro", 8, 8, 15, fast, 20);
    EXPECT_EQ(partly.notice, "Placed “Intro” — the part over sped-up clips stays silent");
    auto none = planImport("voiceover/import-1.mp3", "Intro", 3, 11, 15, fast, 20);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(none.notice, "Sped-up clips are silent — set the clip to 1× to place audio there");
}

}  // namespace
}  // namespace vm
