// The narration lane's rules over plain values: lane layout and pill geometry, the
// gesture's modes, limits, snapping, clicks and scrubs, the take waveform's bars, the
// pills', bar's and overlay's texts, and the level meter's colours and widths.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/narration_controller.h"
#include "support/widget_app.h"
#include "ui/editor/narration/take_waveform.h"
#include "ui/editor/narration/voiceover_lane.h"
#include "ui/editor/narration/voiceover_recording_overlay.h"
#include "ui/editor/narration/voiceover_timeline_view.h"
#include "ui/editor/narration/voiceover_track_bar.h"

namespace vm {
namespace {

using Mode = VoiceoverLaneGesture::Mode;

// One 10 s clip over a 10 s recording: output and source seconds agree.
TimelineMapping plainMapping(double seconds = 10) {
    return {ClipMap({{Uuid::random(), 0, seconds, {}}}, seconds), seconds};
}

VoiceoverSegment take(double start, double end, double fileOffset = 0,
                      std::optional<double> fileDuration = std::nullopt) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.file = "voiceover/take-" + s.id.text() + ".m4a";
    s.fileOffset = fileOffset;
    s.fileDuration = fileDuration;
    return s;
}

VoiceoverSegment mute(double start, double end, double originalVolume = 0) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.originalVolume = originalVolume;
    return s;
}

// A gesture driven straight through VoiceoverLaneGesture, recording what the lane's host
// gets.
struct Host {
    std::vector<VoiceoverSegment> segments;
    std::optional<Uuid> selected;
    TimelineMapping mapping = plainMapping();
    double playhead = 0;
    double width = 1000;  // 100 points a second
    int begins = 0;
    int commits = 0;
    int cancels = 0;
    std::vector<VoiceoverSegment> atBegin;  // what a cancel puts back, as the model does
    int writes = 0;
    int selections = 0;
    std::vector<std::pair<double, bool>> seeks;
    VoiceoverLaneGesture gesture;

    VoiceoverLaneGesture::State state() const {
        return {segments, selected, mapping, playhead, width};
    }
    VoiceoverLaneGesture::Actions actions() {
        return {
            [this](const VoiceoverSegment& placed) {
                ++writes;
                for (VoiceoverSegment& s : segments) {
                    if (s.id == placed.id) {
                        s.start = placed.start;
                        s.end = placed.end;
                        s.fileOffset = placed.fileOffset;
                        break;
                    }
                }
            },
            [this](const std::optional<Uuid>& id) {
                ++selections;
                selected = id;
            },
            [this](double t, bool precise) { seeks.emplace_back(t, precise); },
            {[this] {
                 ++begins;
                 atBegin = segments;
             },
             [this] { ++commits; },
             [this] {
                 ++cancels;
                 segments = atBegin;
             }},
        };
    }
    void press(double x, double y = 20) { gesture.press(x, y, state()); }
    void moveTo(double x) { gesture.move(x, state(), actions()); }
    void release(double x, double y = 20) { gesture.release(x, y, state(), actions()); }
    void drag(double x, std::initializer_list<double> path, double y = 20) {
        press(x, y);
        double last = x;
        for (double p : path) {
            last = p;
            moveTo(p);
        }
        release(last, y);
    }
};

TEST(VoiceoverLane, LanesPackAndSizeTheTrack) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> spans;
        int lanes;
        double laneHeight;
        double trackHeight;
    };
    const Case cases[] = {
        {"none", {}, 1, 32, 40},
        {"one", {{1, 3}}, 1, 32, 40},
        {"apart", {{1, 3}, {3.2, 4}}, 1, 32, 40},
        {"closer than 1.2 % of the output", {{1, 3}, {3.1, 4}}, 2, 26, 63},
        {"overlapping", {{1, 3}, {2, 4}}, 2, 26, 63},
        {"three deep", {{1, 3}, {2, 4}, {2.5, 5}}, 3, 26, 92},
        {"six deep", {{1, 9}, {1, 9}, {1, 9}, {1, 9}, {1, 9}, {1, 9}}, 6, 109.0 / 6, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VoiceoverSegment> segments;
        for (auto [s, e] : c.spans)
            segments.push_back(take(s, e));
        TimelineMapping mapping = plainMapping();
        VoiceoverLaneGeometry g(segments, mapping, 1000, 40);
        EXPECT_EQ(g.layout().count, c.lanes);
        EXPECT_NEAR(g.layout().laneHeight, c.laneHeight, 1e-9);
        EXPECT_NEAR(g.trackHeight(), c.trackHeight, 1e-9);
        EXPECT_EQ(g.pills().size(), segments.size());
        for (const auto& pill : g.pills())
            EXPECT_DOUBLE_EQ(pill.y, 4 + pill.lane * (g.layout().laneHeight + 3));
    }
}

TEST(VoiceoverLane, PillsHideInCutsAndStayTenPointsWideInsideTheLane) {
    // Clips 0–4 and 6–10: source 4–6 is cut out.
    TimelineMapping mapping{ClipMap({{Uuid::random(), 0, 4, {}}, {Uuid::random(), 6, 10, {}}}, 10),
                            10};
    std::vector<VoiceoverSegment> segments = {mute(4.5, 5.5), take(1, 1.05), take(7.97, 8),
                                              take(3, 7)};
    segments[2].start = 9.99;
    segments[2].end = 10;
    VoiceoverLaneGeometry g(segments, mapping, 800, 40);  // 100 points a second of output
    EXPECT_FALSE(g.visible(segments[0])) << "wholly inside the cut";
    EXPECT_FALSE(g.pill(0).has_value());
    ASSERT_EQ(g.pills().size(), 3u);
    EXPECT_EQ(g.layout().count, 1) << "the hidden segment takes no lane";

    auto tiny = *g.pill(1);
    EXPECT_DOUBLE_EQ(tiny.width, 10);
    EXPECT_DOUBLE_EQ(tiny.x, 100);
    EXPECT_EQ(g.hit(109.5, 20), std::optional<std::size_t>(1)) << "hit on all ten points";
    EXPECT_EQ(g.hit(110.5, 20), std::nullopt);

    auto atEnd = *g.pill(2);
    EXPECT_DOUBLE_EQ(atEnd.width, 10);
    EXPECT_DOUBLE_EQ(atEnd.right(), 800) << "pushed left to end at the lane's edge";
    EXPECT_EQ(g.hit(795, 20), std::optional<std::size_t>(2));

    auto across = *g.pill(3);
    EXPECT_DOUBLE_EQ(across.x, 300);
    EXPECT_DOUBLE_EQ(across.width, 200) << "the cut-out part is not drawn";

    // The playhead is pinned to the lane and centred on its time.
    EXPECT_DOUBLE_EQ(g.playheadX(-3), -1.25);
    EXPECT_DOUBLE_EQ(g.playheadX(99), 800 - 1.25);
    // A recording shorter than 0.1 s is drawn as 0.1 s long.
    TimelineMapping tinyMapping{ClipMap({{Uuid::random(), 0, 0.05, {}}}, 0.05), 0.1};
    std::vector<VoiceoverSegment> one = {take(0, 0.05)};
    EXPECT_DOUBLE_EQ(VoiceoverLaneGeometry(one, tinyMapping, 1000, 40).x(0.05), 500);
}

TEST(VoiceoverLane, EditRulesSnapMapAndBound) {
    // nearest: strictly within the limit, the earliest on a tie, non-finite ignored.
    using VoiceoverTrackEdit::nearest;
    EXPECT_EQ(nearest(1, {1.05, 0.95}, 0.1), std::optional<double>(1.05));
    EXPECT_EQ(nearest(1, {1.1}, 0.1), std::nullopt);
    EXPECT_EQ(nearest(1, {NAN, INFINITY, 1.09}, 0.1), std::optional<double>(1.09));
    EXPECT_EQ(nearest(1, {}, 0.1), std::nullopt);

    // sourceStart: a start dropped on a cut begins with the next clip; end edges keep the
    // earlier clip's end.
    ClipMap map({{Uuid::random(), 0, 4, {}}, {Uuid::random(), 6, 10, 2.0}}, 10);
    EXPECT_DOUBLE_EQ(VoiceoverTrackEdit::sourceStart(4, map), 6);
    EXPECT_DOUBLE_EQ(VoiceoverTrackEdit::sourceStart(4 - 0.0000005, map), 6);
    EXPECT_DOUBLE_EQ(map.sourceTime(4), 4);
    EXPECT_DOUBLE_EQ(VoiceoverTrackEdit::sourceStart(5, map), 8) << "2× clip";
    EXPECT_DOUBLE_EQ(VoiceoverTrackEdit::sourceStart(-1, map), 0);
    EXPECT_DOUBLE_EQ(VoiceoverTrackEdit::sourceStart(99, map), 10);

    struct Case {
        const char* name;
        std::vector<KeptRange> ranges;
        double sourceDuration;
        double lo, hi;
    };
    const Case cases[] = {
        {"whole", {{Uuid::random(), 0, 10, {}}}, 10, 0, 10},
        {"trimmed both ends", {{Uuid::random(), 1, 4, {}}, {Uuid::random(), 6, 8, {}}}, 10, 1, 8},
        {"shorter recording", {{Uuid::random(), 0, 12, {}}}, 10, 0, 10},
        {"no recording length", {{Uuid::random(), 2, 7, {}}}, 0, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = VoiceoverTrackEdit::moveBounds(ClipMap(c.ranges, 10), c.sourceDuration);
        EXPECT_DOUBLE_EQ(b.lo, c.lo);
        EXPECT_DOUBLE_EQ(b.hi, c.hi);
    }
}

TEST(VoiceoverLane, ThePressDecidesTrimMoveOrScrub) {
    struct Case {
        const char* name;
        double x;
        bool selected;
        Mode mode;
    };
    // A take over 2–4 s: its pill spans 200–400 points.
    const Case cases[] = {
        {"right edge, 15 points out", 415, true, Mode::resizeEnd},
        {"right edge, 15.5 points out", 415.5, true, Mode::scrub},
        {"left edge, 15 points out", 185, true, Mode::resizeStart},
        {"inside near the right", 390, true, Mode::resizeEnd},
        {"middle", 300, true, Mode::move},
        {"unselected edge moves", 202, false, Mode::move},
        {"empty lane", 600, false, Mode::scrub},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.segments = {take(2, 4)};
        if (c.selected)
            h.selected = h.segments[0].id;
        h.press(c.x);
        EXPECT_EQ(h.gesture.mode(), c.mode);
    }
    // In a pill narrower than 30 points the exact middle trims the start.
    Host narrow;
    narrow.segments = {take(2, 2.2)};
    narrow.selected = narrow.segments[0].id;
    narrow.press(210);
    EXPECT_EQ(narrow.gesture.mode(), Mode::resizeStart);
    // The selected pill's edge wins over a neighbour in the same lane, but not in another.
    Host neighbours;
    neighbours.segments = {take(2, 4), take(4.1, 6), take(3, 5)};
    neighbours.selected = neighbours.segments[0].id;
    neighbours.press(412);
    EXPECT_EQ(neighbours.gesture.mode(), Mode::resizeEnd);
    neighbours.release(412);
    neighbours.press(330, 40);  // the second lane: the take over 3–5 s
    EXPECT_EQ(neighbours.gesture.mode(), Mode::move);
}

TEST(VoiceoverLane, TrimsStopAtTheFileTheRecordingAndTwoTenthsOfASecond) {
    struct Case {
        const char* name;
        VoiceoverSegment segment;
        bool startEdge;
        double to;  // points
        double start, end, fileOffset;
    };
    const Case cases[] = {
        {"take start left stops at the file's beginning", take(3, 5, 0.5), true, 0, 2.5, 5, 0},
        {"take start right stops 0.2 s before the end", take(3, 5, 0.5), true, 900, 4.8, 5, 2.3},
        {"take start right keeps the audio in place", take(3, 5, 0.5), true, 350, 3.5, 5, 1.0},
        {"mute start left stops at 0", mute(3, 5), true, -200, 0, 5, 0},
        {"mute end right stops at the recording's end", mute(3, 5), false, 1400, 3, 10, 0},
        {"end left stops 0.2 s after the start", take(3, 5), false, 100, 3, 3.2, 0},
        {"end right stops at the file's end", take(3, 5, 1, 4.0), false, 1000, 3, 6, 1},
        {"a file that begins later is not reached before", take(3, 5, -1), true, 0, 3, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.segments = {c.segment};
        h.selected = c.segment.id;
        h.playhead = 9.5;  // out of the way of every snap
        double edge = c.startEdge ? 300 : 500;
        h.drag(edge, {edge + (c.to - edge) / 2, c.to});
        EXPECT_NEAR(h.segments[0].start, c.start, 1e-9);
        EXPECT_NEAR(h.segments[0].end, c.end, 1e-9);
        EXPECT_NEAR(h.segments[0].fileOffset, c.fileOffset, 1e-9);
        EXPECT_EQ(h.begins, 1);
        EXPECT_EQ(h.commits, 1);
    }
    // A segment already shorter than 0.2 s is never shortened from the start, only
    // lengthened.
    Host shortOne;
    shortOne.segments = {take(3, 3.1, 1)};
    shortOne.selected = shortOne.segments[0].id;
    shortOne.playhead = 9.5;
    shortOne.drag(300, {340});
    EXPECT_DOUBLE_EQ(shortOne.segments[0].start, 3);
    shortOne.drag(300, {250});
    EXPECT_NEAR(shortOne.segments[0].start, 2.5, 1e-9);
    EXPECT_NEAR(shortOne.segments[0].fileOffset, 0.5, 1e-9);
}

TEST(VoiceoverLane, MovesKeepTheLengthSnapAndStayOnTheRecording) {
    struct Case {
        const char* name;
        double playhead;
        std::vector<VoiceoverSegment> others;
        double by;  // points
        double start;
        double width = 1000;
    };
    // A take over 3–5 s moved by its middle.
    const Case cases[] = {
        {"plain", 9.5, {}, 123, 4.23},
        {"exactly 3 points is still a click", 9.5, {}, 3, 3},
        {"stops at the first kept moment", 9.5, {}, -900, 0},
        {"stops at the recording's end", 9.5, {}, 900, 8},
        {"start snaps to the playhead", 4.05, {}, 100, 4.05},
        {"the playhead 5 points off wins over an edge 6 points off",
         4.05,
         {mute(1, 3.94)},
         100,
         4.05},
        {"a tie goes to the playhead", 4.0, {mute(1, 4.25)}, 22.5, 4.0, 200},
        {"end snaps when the start finds nothing", 7.04, {}, 200, 5.04},
        {"start snaps to another segment's end", 9.5, {mute(0, 2.8)}, -15, 2.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.width = c.width;
        h.segments = {take(3, 5, 0.7)};
        for (const VoiceoverSegment& o : c.others)
            h.segments.push_back(o);
        h.playhead = c.playhead;
        VoiceoverLaneGeometry g(h.segments, h.mapping, h.width, 40);
        const auto pill = *g.pill(0);
        const double x = pill.x + pill.width / 2;
        h.drag(x, {x + c.by / 2, x + c.by}, pill.y + pill.height / 2);
        EXPECT_NEAR(h.segments[0].start, c.start, 1e-9);
        EXPECT_NEAR(h.segments[0].end - h.segments[0].start, 2, 1e-9);
        EXPECT_DOUBLE_EQ(h.segments[0].fileOffset, 0.7) << "the audio moves with it";
    }
}

TEST(VoiceoverLane, AMoveIntoACutIsRefusedAndADragThatComesBackIsAClick) {
    // Clips 0–4 and 6–10 (source 4–6 cut out), 100 points a second of output; a half-second
    // mute over 1–1.5 s and the playhead half a millisecond into the second clip.
    Host h;
    h.mapping = {ClipMap({{Uuid::random(), 0, 4, {}}, {Uuid::random(), 6, 10, {}}}, 10), 10};
    h.width = 800;
    h.playhead = 4.0005;
    h.segments = {mute(1, 1.5)};
    h.press(125);
    h.moveTo(225);
    EXPECT_NEAR(h.segments[0].start, 2, 1e-9);
    // Its end would snap to the playhead, which puts all but half a millisecond of it in
    // the cut: refused, it stays where the last step put it.
    h.moveTo(375);
    EXPECT_NEAR(h.segments[0].start, 2, 1e-9);
    EXPECT_NEAR(h.segments[0].end, 2.5, 1e-9);
    // Back within 3 points: restored exactly, and written once only.
    h.moveTo(127);
    EXPECT_DOUBLE_EQ(h.segments[0].start, 1);
    EXPECT_DOUBLE_EQ(h.segments[0].end, 1.5);
    const int writes = h.writes;
    h.moveTo(126);
    EXPECT_EQ(h.writes, writes);
    h.release(126);
    EXPECT_EQ(h.begins, 1);
    EXPECT_EQ(h.cancels, 1) << "a drag that came back takes no undo step";
    EXPECT_EQ(h.commits, 0) << "and is not saved";
    EXPECT_EQ(h.selected, h.segments[0].id);
    ASSERT_EQ(h.seeks.size(), 1u) << "it is a click on the segment";
    EXPECT_TRUE(h.seeks[0].second);

    // A start dropped in the cut begins with the next clip; the length is kept in source
    // seconds, so the pill over the cut is narrower.
    Host across;
    across.mapping = h.mapping;
    across.width = 800;
    across.playhead = 7.9;
    across.segments = {take(1, 3)};
    across.drag(200, {250, 410});  // start at output 3.1: no target near
    EXPECT_NEAR(across.segments[0].start, 3.1, 1e-9);
    EXPECT_NEAR(across.segments[0].end, 5.1, 1e-9);
    VoiceoverLaneGeometry g(across.segments, across.mapping, 800, 40);
    EXPECT_NEAR(g.pills()[0].width, 90, 1e-9);
}

TEST(VoiceoverLane, ClicksSelectAndSeekScrubsClearTheSelection) {
    Host h;
    h.segments = {take(2, 4)};
    h.playhead = 9;
    h.drag(250, {251});  // a click inside the take
    EXPECT_EQ(h.selected, h.segments[0].id);
    ASSERT_EQ(h.seeks.size(), 1u);
    EXPECT_NEAR(h.seeks[0].first, 2.51, 1e-9);
    EXPECT_TRUE(h.seeks[0].second);
    EXPECT_EQ(h.begins + h.commits + h.cancels, 0) << "a click is no edit";

    // Its last hundredth seeks to 0.01 s before the end (the press lies within the
    // 15-point trim zone, but a click trims nothing).
    h.seeks.clear();
    h.drag(400, {});
    EXPECT_NEAR(h.seeks.at(0).first, 3.99, 1e-9);
    EXPECT_DOUBLE_EQ(h.segments[0].end, 4);

    // Empty lane: the selection goes and the playhead lands there; past the end, at the end.
    h.seeks.clear();
    h.drag(700, {});
    EXPECT_EQ(h.selected, std::nullopt);
    EXPECT_NEAR(h.seeks.at(0).first, 7, 1e-9);
    h.seeks.clear();
    h.drag(1100, {});
    EXPECT_NEAR(h.seeks.at(0).first, 10, 1e-9);

    // A purely vertical drag that ends over a segment selects it.
    h.seeks.clear();
    h.press(300, 2);
    h.moveTo(300);
    h.release(300, 30);
    EXPECT_EQ(h.selected, h.segments[0].id);

    // A scrub clears the selection once, seeks loosely while moving, precisely at the end.
    h.seeks.clear();
    h.selections = 0;
    h.drag(600, {610, 650, 700});
    EXPECT_EQ(h.selected, std::nullopt);
    EXPECT_EQ(h.selections, 1);
    ASSERT_EQ(h.seeks.size(), 4u);
    EXPECT_FALSE(h.seeks[0].second);
    EXPECT_NEAR(h.seeks[2].first, 7, 1e-9);
    EXPECT_TRUE(h.seeks[3].second);
    EXPECT_EQ(h.begins + h.commits + h.cancels, 0) << "a scrub is no edit";
}

TEST(VoiceoverLane, AbandoningADragSavesItOnceAndIgnoresTheRest) {
    Host h;
    h.segments = {take(2, 4)};
    h.playhead = 9;
    h.press(300);
    h.moveTo(350);
    h.gesture.abandon(h.actions());
    EXPECT_EQ(h.commits, 1);
    EXPECT_NEAR(h.segments[0].start, 2.5, 1e-9) << "kept where it is";
    h.moveTo(500);
    h.release(500);
    EXPECT_NEAR(h.segments[0].start, 2.5, 1e-9);
    EXPECT_EQ(h.commits, 1);
    EXPECT_TRUE(h.seeks.empty());
}

// --- Take waveform

AudioEnvelope loudEnvelope(double seconds, float peak = -6, float rms = -18) {
    std::size_t hops = static_cast<std::size_t>(seconds * 50);
    return AudioEnvelope(50, seconds, std::vector<float>(hops, peak),
                         std::vector<float>(hops, rms));
}

TEST(TakeWaveform, BarsFollowTheSliceTheFileAndTheSpeed) {
    const ClipMap plain({{Uuid::random(), 0, 10, {}}}, 10);
    AudioEnvelope envelope = loudEnvelope(10);
    auto input = [&](const VoiceoverSegment& seg, double left, double w, const ClipMap& map) {
        return TakeWaveform::Input{QSizeF(w, 32), &seg, &envelope, left, 1000, 10, &map, 0, -58};
    };

    // A 10-point pill the segment fills: U = 6, two bars of width 1.9 in 3-point slices.
    VoiceoverSegment filled = take(2, 2.1);
    auto bars = TakeWaveform::bars(input(filled, 200, 10, plain));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0].width, 1.9, 1e-9);
    EXPECT_NEAR(bars[0].x, 2.55, 1e-9);
    EXPECT_NEAR(bars[1].x, 5.55, 1e-9);
    // Half heights: −6 dB of a 58 dB floor over (32 − 8) / 2.
    EXPECT_NEAR(bars[0].peakHalf, 12 * 52.0 / 58, 1e-6);
    EXPECT_NEAR(bars[0].rmsHalf, 12 * 40.0 / 58, 1e-6);

    // A pill widened from under 3 points draws nothing.
    VoiceoverSegment sliver = take(2, 2.02);
    EXPECT_TRUE(TakeWaveform::bars(input(sliver, 200, 10, plain)).empty());

    // A file shorter than the segment: slices past its end have no bar.
    AudioEnvelope shortFile = loudEnvelope(1);
    VoiceoverSegment longer = take(2, 4);
    TakeWaveform::Input in = input(longer, 200, 200, plain);
    in.envelope = &shortFile;
    auto clipped = TakeWaveform::bars(in);
    ASSERT_FALSE(clipped.empty());
    EXPECT_LT(clipped.back().x, 101);
    EXPECT_GT(clipped.back().x, 95);

    // Silence (and an envelope without hops) draws 0.6-point half bars.
    AudioEnvelope empty(50, 2, {}, {});
    in.envelope = &empty;
    for (const auto& bar : TakeWaveform::bars(in)) {
        EXPECT_DOUBLE_EQ(bar.peakHalf, 0.6);
        EXPECT_DOUBLE_EQ(bar.rmsHalf, 0.6);
    }

    // Bars over a 2× clip are dim wherever the playhead is; the 1× ones turn from ahead
    // to played as the playhead passes their centres.
    const ClipMap mixed({{Uuid::random(), 0, 3, {}}, {Uuid::random(), 3, 9, 2.0}}, 10);
    VoiceoverSegment across = take(2, 5);
    TakeWaveform::Input m{QSizeF(200, 32), &across, &envelope, 333.33333333333333, 1000, 6,
                          &mixed,          3,       -58};
    auto shaded = TakeWaveform::bars(m);
    ASSERT_FALSE(shaded.empty());
    int played = 0, dim = 0;
    for (const auto& bar : shaded) {
        double t0 = (m.left + bar.x) / 1000 * 6;
        if (t0 < 3 - 0.02) {
            EXPECT_EQ(bar.shade, TakeWaveform::Shade::played);
        }
        if (t0 > 3 + 0.02) {
            EXPECT_EQ(bar.shade, TakeWaveform::Shade::dim);
        }
        played += bar.shade == TakeWaveform::Shade::played;
        dim += bar.shade == TakeWaveform::Shade::dim;
    }
    EXPECT_GT(played, 0);
    EXPECT_GT(dim, 0);
    m.currentTime = 0;
    for (const auto& bar : TakeWaveform::bars(m))
        EXPECT_NE(bar.shade, TakeWaveform::Shade::played);
}

TEST(TakeWaveform, ATrimmedStartReadsTheFileFromItsOffset) {
    // The file is loud only in its second second; a segment trimmed to start 1 s into it
    // shows the loud part from its first bar, an untrimmed one only from its middle.
    std::vector<float> peak(100, -100), rms(100, -100);
    for (int i = 50; i < 100; ++i) {
        peak[i] = -3;
        rms[i] = -12;
    }
    AudioEnvelope envelope(50, 2, peak, rms);
    const ClipMap plain({{Uuid::random(), 0, 10, {}}}, 10);
    VoiceoverSegment trimmed = take(2, 3, 1);
    VoiceoverSegment whole = take(2, 4, 0);
    TakeWaveform::Input a{QSizeF(100, 32), &trimmed, &envelope, 200, 1000, 10, &plain, 0, -58};
    TakeWaveform::Input b{QSizeF(200, 32), &whole, &envelope, 200, 1000, 10, &plain, 0, -58};
    EXPECT_GT(TakeWaveform::bars(a).front().peakHalf, 5);
    EXPECT_DOUBLE_EQ(TakeWaveform::bars(b).front().peakHalf, 0.6);
    EXPECT_GT(TakeWaveform::bars(b).back().peakHalf, 5);
    // A pill shifted left of its segment's start reads nothing before the file.
    VoiceoverSegment atEnd = take(9.99, 10, 0);
    TakeWaveform::Input c{QSizeF(10, 32), &atEnd, &envelope, 990, 1000, 10, &plain, 0, -58};
    EXPECT_TRUE(TakeWaveform::bars(c).empty());
}

// --- Texts

TEST(VoiceoverTexts, PillLabelsAndTooltips) {
    struct Case {
        VoiceoverKind kind;
        double originalVolume;
        const char* full;
        const char* shortText;  // "" for none
        const char* tooltip;
    };
    const Case cases[] = {
        {VoiceoverKind::take, 0, "Voiceover", "", "Voiceover — replaces the original audio here"},
        {VoiceoverKind::take, 0.3, "Voiceover", "",
         "Voiceover — mixed over the original audio (30%)"},
        {VoiceoverKind::take, 1.7, "Voiceover", "",
         "Voiceover — mixed over the original audio (100%)"},
        {VoiceoverKind::mute, 0, "Muted", "", "Muted — the original audio is silent here"},
        {VoiceoverKind::mute, 0.0004, "Muted", "", "Muted — the original audio is silent here"},
        {VoiceoverKind::mute, NAN, "Muted", "", "Muted — the original audio is silent here"},
        {VoiceoverKind::mute, -1, "Muted", "", "Muted — the original audio is silent here"},
        {VoiceoverKind::mute, 0.5, "Lowered to 50%", "50%", "The original audio plays at 50% here"},
        {VoiceoverKind::mute, 0.125, "Lowered to 13%", "13%",
         "The original audio plays at 13% here"},
        {VoiceoverKind::mute, 0.998, "Lowered to 100%", "100%",
         "The original audio plays at 100% here"},
        {VoiceoverKind::mute, 0.9995, "Not muted", "", "The original audio plays at 100% here"},
        {VoiceoverKind::missing, 0, "Missing take", "Missing",
         "Missing take — its audio file is no longer in the recording’s folder. Re-record this "
         "section or delete it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        VoiceoverSegment s =
            c.kind == VoiceoverKind::mute ? mute(1, 2, c.originalVolume) : take(1, 2);
        s.originalVolume = c.originalVolume;
        auto [full, shortText] = VoiceoverTimelineView::label(s, c.kind);
        EXPECT_EQ(full, QString::fromUtf8(c.full));
        EXPECT_EQ(shortText.value_or(QString()), QString::fromUtf8(c.shortText));
        EXPECT_EQ(VoiceoverTimelineView::helpText(s, c.kind), QString::fromUtf8(c.tooltip));
    }
    EXPECT_EQ(VoiceoverTimelineView::emptyText(),
              QString::fromUtf8(
                  "No voiceover yet — re-record any part of the narration, or mute a section"));

    // The kind: no file is a mute section; a listed missing file wins over a take.
    VoiceoverSegment t = take(1, 2);
    EXPECT_EQ(voiceoverKind(t, {}), VoiceoverKind::take);
    EXPECT_EQ(voiceoverKind(t, {*t.file}), VoiceoverKind::missing);
    EXPECT_EQ(voiceoverKind(mute(1, 2), {"voiceover/x.m4a"}), VoiceoverKind::mute);
}

TEST(VoiceoverTexts, TagsShortenAndTheMixedBadgeNeedsRoom) {
    testing::ensureWidgetApplication();
    VoiceoverTimelineView lane;
    VoiceoverSegment lowered = mute(1, 2, 0.5);
    EXPECT_EQ(lane.tagChoice(lowered, VoiceoverKind::mute, 300, 32), 0);
    EXPECT_EQ(lane.tagChoice(lowered, VoiceoverKind::mute, 55, 32), 1);
    EXPECT_EQ(lane.tagChoice(lowered, VoiceoverKind::mute, 25, 32), 2);
    EXPECT_EQ(lane.tagChoice(lowered, VoiceoverKind::mute, 300, 19), 2) << "low lanes: icon only";

    VoiceoverSegment mixed = take(1, 2);
    mixed.originalVolume = 0.3;
    EXPECT_FALSE(VoiceoverTimelineView::showsMixedBadge(mixed, 60));
    EXPECT_TRUE(VoiceoverTimelineView::showsMixedBadge(mixed, 61));
    EXPECT_FALSE(VoiceoverTimelineView::mixedBadgeIsWide(150, 32));
    EXPECT_TRUE(VoiceoverTimelineView::mixedBadgeIsWide(151, 32));
    EXPECT_FALSE(VoiceoverTimelineView::mixedBadgeIsWide(400, 19));
    mixed.originalVolume = 0;
    EXPECT_FALSE(VoiceoverTimelineView::showsMixedBadge(mixed, 400));
    EXPECT_FALSE(VoiceoverTimelineView::showsMixedBadge(mute(1, 2, 0.5), 400));
}

TEST(VoiceoverTexts, TheOriginalAudioMenuNamesTheNearestLevel) {
    struct Case {
        double volume;
        const char* title;
        const char* symbol;
        const char* checked;  // "" for none
    };
    const Case cases[] = {
        {0, "Muted", "speaker.slash", "Muted"},
        {0.125, "Muted", "speaker.slash", ""},
        {0.25, "Lowered", "speaker.wave.1", "Lowered"},
        {0.255, "Lowered", "speaker.wave.1", "Lowered"},
        {0.3, "Lowered", "speaker.wave.1", ""},
        {0.5, "Lowered", "speaker.wave.1", ""},
        {0.625, "Lowered", "speaker.wave.1", ""},
        {1, "Full", "speaker.wave.3", "Full"},
        {1.8, "Full", "speaker.wave.3", "Full"},
        {-0.3, "Muted", "speaker.slash", "Muted"},
        {NAN, "Muted", "speaker.slash", "Muted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        const OriginalAudioChoice& level = nearestOriginalAudioLevel(c.volume);
        EXPECT_STREQ(level.title, c.title);
        EXPECT_STREQ(level.symbol, c.symbol);
        std::string checked;
        for (const OriginalAudioChoice& choice : kOriginalAudioLevels) {
            if (originalAudioLevelMatches(choice, c.volume))
                checked += choice.title;
        }
        EXPECT_EQ(checked, c.checked);
    }
}

TEST(VoiceoverTexts, TheOverlayClockAndItsSectionLength) {
    EXPECT_EQ(VoiceoverRecordingOverlay::clock(59.99), "00:59");
    EXPECT_EQ(VoiceoverRecordingOverlay::clock(60), "01:00");
    EXPECT_EQ(VoiceoverRecordingOverlay::clock(3725), "62:05");
    EXPECT_EQ(VoiceoverRecordingOverlay::clock(0), "00:00");
    EXPECT_EQ(VoiceoverRecordingOverlay::elapsedText(1.0, 2.5), "00:00")
        << "a playhead before the take's start";
    EXPECT_EQ(VoiceoverRecordingOverlay::elapsedText(75.2, 2.5), "01:12");

    VoiceoverPhase open{VoiceoverPhase::Kind::recording, 0, 2.0, std::nullopt};
    VoiceoverPhase fixed{VoiceoverPhase::Kind::recording, 0, 2.0, 14.4};
    EXPECT_EQ(VoiceoverRecordingOverlay::lengthText(open), std::nullopt);
    EXPECT_EQ(VoiceoverRecordingOverlay::lengthText(fixed), std::optional<QString>("of 00:12"));
}

TEST(VoiceLevelMeter, ColoursAndWidthsOfTheLevel) {
    const QColor green(52, 199, 89), orange(255, 149, 0), red(255, 59, 48);
    struct Case {
        double level;
        QColor color;
        double width;  // of a 64-point meter
    };
    const Case cases[] = {
        {0, green, 2},      {0.7, green, 44.8}, {0.71, orange, 45.44}, {0.95, orange, 60.8},
        {0.96, red, 61.44}, {1, red, 64},       {1.5, red, 64},        {-0.3, green, 2},
        {NAN, green, 2},    {0.02, green, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(VoiceLevelMeter::fillColor(c.level), c.color);
        EXPECT_NEAR(VoiceLevelMeter::fillWidth(c.level, 64), c.width, 1e-9);
    }
    // The microphone's peak as the meter shows it: the top 48 dB; full scale fills it red,
    // −48 dBFS and below leave the green sliver.
    struct Peak {
        float peak;
        double level;
    };
    const Peak peaks[] = {
        {1.0f, 1.0}, {2.0f, 1.0}, {std::pow(10.0f, -48.0f / 20), 0},   {0.001f, 0},
        {0, 0},      {NAN, 0},    {std::pow(10.0f, -24.0f / 20), 0.5},
    };
    for (const Peak& p : peaks) {
        SCOPED_TRACE(p.peak);
        float level = NarrationController::meterLevel(p.peak);
        EXPECT_NEAR(level, p.level, 1e-5);
        EXPECT_NEAR(VoiceLevelMeter::fillWidth(level, 64), std::max(p.level * 64, 2.0), 1e-3);
    }
    EXPECT_EQ(VoiceLevelMeter::fillColor(NarrationController::meterLevel(1.0f)), red);
}

}  // namespace
}  // namespace vm
