// The clip row's gesture without widgets, on the row's own example: a 40 s recording, a
// row 230 points wide, clips [0, 10], [12, 20], [25, 30] (T = 23 s, 10 points per second).
#include "ui/editor/timeline/clip_row_gesture.h"

#include <gtest/gtest.h>

#include <optional>

namespace vm {
namespace {

// The host: holds what the model would and counts the callbacks.
struct Host {
    std::vector<KeptRange> clips;
    std::optional<Uuid> selected;
    double sourceDuration = 40;
    double currentTime = 0;
    double width = 230;
    TimelineMapping mapping{ClipMap({}, 0), 0.1};
    int begins = 0, commits = 0, cancels = 0;
    std::vector<KeptRange> atBegin;  // what a cancel puts back, as the model does
    std::vector<std::pair<double, bool>> seeks;

    Host() {
        clips = {{Uuid::random(), 0, 10, {}},
                 {Uuid::random(), 12, 20, {}},
                 {Uuid::random(), 25, 30, {}}};
        remap();
    }
    void remap() { mapping = {ClipMap(clips, sourceDuration), sourceDuration}; }
    ClipRowGesture::State state() const { return {clips, selected, mapping, currentTime, width}; }
    ClipRowGesture::Actions actions() {
        return {
            [this](const Uuid& id, double start, double end) {
                for (KeptRange& c : clips) {
                    if (c.id == id) {
                        c.start = start;
                        c.end = end;
                    }
                }
                remap();
            },
            [this](const std::optional<Uuid>& id) { selected = id; },
            [this](double t, bool precise) { seeks.emplace_back(t, precise); },
            {[this] {
                 ++begins;
                 atBegin = clips;
             },
             [this] { ++commits; },
             [this] {
                 ++cancels;
                 clips = atBegin;
                 remap();
             }},
        };
    }
    // Press at x, move through each of `path`, release at the last point.
    void drag(ClipRowGesture& gesture, double x, std::initializer_list<double> path) {
        gesture.press(x, state());
        double last = x;
        for (double p : path) {
            gesture.move(p, state(), actions());
            last = p;
        }
        gesture.release(last, state(), actions());
    }
    const KeptRange& clip(int i) const { return clips[static_cast<std::size_t>(i)]; }
};

ClipRowGesture gesture() {
    return ClipRowGesture({0.3, 15});
}

TEST(ClipRowGesture, TrimsStopAtTheirLimitsAndSnap) {
    struct Case {
        const char* name;
        int selected;
        double pressX;
        double moveTo;
        double playhead;    // output seconds
        double start, end;  // of the selected clip afterwards
    };
    const Case cases[] = {
        {"start left stops at the previous clip", 1, 100, 0, 0, 10, 20},
        {"start snaps to the previous clip within 8 points", 1, 100, 85, 0, 10, 20},
        {"start outside the snap distance follows the pointer", 1, 100, 89, 0, 10.9, 20},
        {"start right stops at the minimum length", 1, 100, 229, 0, 19.7, 20},
        {"end left stops at the minimum length", 1, 180, 0, 0, 12, 12.3},
        {"end right stops at the next clip", 1, 180, 229, 0, 12, 25},
        {"the first start never goes below 0", 0, 0, -200, 0, 0, 10},
        {"the last end reaches the recording's end", 2, 230, 500, 0, 25, 40},
        {"the end snaps to the playhead", 1, 180, 172, 16.6, 12, 18.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.currentTime = c.playhead;
        host.selected = host.clip(c.selected).id;
        ClipRowGesture g = gesture();
        host.drag(g, c.pressX, {c.moveTo});
        const KeptRange& after = host.clip(c.selected);
        EXPECT_NEAR(after.start, c.start, 1e-9);
        EXPECT_NEAR(after.end, c.end, 1e-9);
        EXPECT_EQ(host.begins, 1);
        EXPECT_EQ(host.commits, 1);
    }
}

// Near its limit the edge goes to the limit, then on to the playhead when that lies within
// 8 points too; a playhead beyond the limit leaves the edge on the limit.
TEST(ClipRowGesture, ThePlayheadIsTriedAfterTheLimit) {
    for (auto [playhead, expected] : {std::pair{10.1, 10.6}, std::pair{9.5, 10.0}}) {
        SCOPED_TRACE(playhead);
        Host host;
        host.clips = {{Uuid::random(), 0, 10, {}}, {Uuid::random(), 10.5, 20, {}}};
        host.sourceDuration = 20;
        host.width = 195;  // 19.5 output seconds: 10 points per second
        host.remap();
        host.currentTime = playhead;  // output 10.1 is source 10.6
        host.selected = host.clip(1).id;
        ClipRowGesture g = gesture();
        host.drag(g, 100, {94});  // 9.9 s: within 8 points of the limit 10
        EXPECT_NEAR(host.clip(1).start, expected, 1e-9);
    }
}

TEST(ClipRowGesture, ClickOrDragByTheFinalTranslation) {
    struct Case {
        double releaseDx;
        bool click;
    };
    for (const Case& c : {Case{3.0, true}, Case{-3.0, true}, Case{3.5, false}, Case{-3.5, false}}) {
        SCOPED_TRACE(c.releaseDx);
        Host host;
        host.selected = host.clip(1).id;
        ClipRowGesture g = gesture();
        g.press(100, host.state());
        g.release(100 + c.releaseDx, host.state(), host.actions());
        // No move event trimmed anything, so neither a click nor a drag has an edit to save.
        EXPECT_EQ(host.begins + host.commits + host.cancels, 0);
        EXPECT_EQ(host.seeks.size(), c.click ? 1u : 0u);
        EXPECT_EQ(host.clip(1).start, 12);
    }
}

TEST(ClipRowGesture, AClickSelectsTheClipUnderThePointerAndSeeks) {
    Host host;
    ClipRowGesture g = gesture();
    host.drag(g, 100, {});  // the boundary: the earlier clip takes it
    ASSERT_EQ(host.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(host.seeks[0].first, 10);
    EXPECT_TRUE(host.seeks[0].second);
    EXPECT_EQ(host.selected, host.clip(0).id);
    EXPECT_EQ(host.begins + host.commits + host.cancels, 0);

    // A press on the selected clip's edge that never leaves the band trims nothing: its
    // release selects the clip under the release point (output 18.3 s, the third clip).
    host.selected = host.clip(1).id;
    host.seeks.clear();
    host.drag(g, 181, {182, 183});
    EXPECT_EQ(host.clip(1).end, 20);
    EXPECT_EQ(host.selected, host.clip(2).id);
    EXPECT_EQ(host.begins + host.commits + host.cancels, 0);
    EXPECT_NEAR(host.seeks.at(0).first, 18.3, 1e-9);
}

TEST(ClipRowGesture, ATrimIsOneUndoStepAndOneSaveAndOneThatComesBackIsAClick) {
    Host host;
    host.selected = host.clip(1).id;
    const std::vector<KeptRange> before = host.clips;
    ClipRowGesture g = gesture();
    // Out to 20 points, back to within the band: the drag is cancelled, so the clips are as
    // they were, unsaved.
    host.drag(g, 100, {104, 110, 120, 110, 101});
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.cancels, 1);
    EXPECT_EQ(host.commits, 0);
    EXPECT_EQ(host.clips, before);
    ASSERT_EQ(host.seeks.size(), 1u) << "a click seeks";
    EXPECT_TRUE(host.seeks[0].second);

    // Released 10 points out: the drag began with the clips as they were, before its first
    // write, and is committed once.
    host.begins = host.cancels = 0;
    host.atBegin.clear();
    host.selected = host.clip(1).id;
    host.drag(g, 100, {104, 120, 110});
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(host.cancels, 0);
    EXPECT_EQ(host.atBegin, before);
    EXPECT_NEAR(host.clip(1).start, 12 + 10 * 0.1, 1e-9);
}

TEST(ClipRowGesture, ScrubbingClearsTheSelectionAndSeeks) {
    Host host;
    host.selected = host.clip(1).id;
    ClipRowGesture g = gesture();
    host.drag(g, 130, {140, 300});
    EXPECT_FALSE(host.selected.has_value());
    ASSERT_EQ(host.seeks.size(), 3u);
    EXPECT_EQ(host.seeks[0], std::make_pair(14.0, false));
    EXPECT_EQ(host.seeks[1], std::make_pair(23.0, false));  // beyond the row: the end
    EXPECT_EQ(host.seeks[2], std::make_pair(23.0, true));
    EXPECT_EQ(host.begins + host.commits + host.cancels, 0);
}

TEST(ClipRowGesture, TrimHandlesReachOverTheNeighbourAndTheStartWins) {
    Host host;
    host.selected = host.clip(1).id;
    ClipRowGesture g = gesture();
    g.press(90, host.state());  // 10 points left of the middle clip's start, over the first
    EXPECT_EQ(g.mode(), ClipRowGesture::Mode::resizeStart);
    g.release(90, host.state(), host.actions());
    g.press(84, host.state());
    EXPECT_EQ(g.mode(), ClipRowGesture::Mode::scrub);
    g.release(84, host.state(), host.actions());

    // A clip 2 points wide: both edges within reach, the start wins.
    host.clips = {{Uuid::random(), 0, 22.8, {}}, {Uuid::random(), 22.8, 23, {}}};
    host.remap();
    host.selected = host.clip(1).id;
    g.press(229, host.state());
    EXPECT_EQ(g.mode(), ClipRowGesture::Mode::resizeStart);
}

}  // namespace
}  // namespace vm
