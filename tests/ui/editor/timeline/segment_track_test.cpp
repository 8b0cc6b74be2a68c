// The segment track shared by the zoom, scene, text and blur tracks: its drawing rules,
// drag and snap rules and click seeks as tables over plain values, then real
// press-move-release gestures on the four bars over a real model and a recording made at
// test time (undo steps and saves on disk, menus that add and delete), and screenshots of
// the four tracks with overlapping segments, light and dark.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

#include "editor/editor_model.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "support/widget_gestures.h"
#include "ui/editor/timeline/blur_bar.h"
#include "ui/editor/timeline/scenes_bar.h"
#include "ui/editor/timeline/segment_track.h"
#include "ui/editor/timeline/text_bar.h"
#include "ui/editor/timeline/zoom_bar.h"
#include "ui/kit/editor_colors.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::findAction;
using testing::runEventsUntil;

constexpr SegmentTrackParams kZoom{46, 0.3, 15, false, false};
constexpr SegmentTrackParams kText{40, 0.4, 15, false, true};
constexpr SegmentTrackParams kScene{40, 0.4, 15, true, false};

// One 10 s clip over a 10 s recording: output and source seconds agree.
TimelineMapping plainMapping(double seconds = 10) {
    return {ClipMap({{Uuid::random(), 0, seconds, {}}}, seconds), seconds};
}

// A gesture driven straight through SegmentTrackGesture, recording what the host gets.
struct Host {
    std::vector<SegmentSpan> segments;
    std::optional<Uuid> selected;
    TimelineMapping mapping = plainMapping();
    double playhead = 0;
    double width = 1000;  // 100 points a second
    int begins = 0;
    int commits = 0;
    int cancels = 0;
    std::vector<SegmentSpan> atBegin;  // what a cancel puts back, as the model does
    std::vector<std::pair<double, bool>> seeks;

    SegmentTrackGesture::State state() const {
        return {segments, selected, mapping, playhead, width};
    }
    SegmentTrackGesture::Actions actions() {
        return {
            [this](const SegmentSpan& placed) {
                for (SegmentSpan& s : segments) {
                    if (s.id == placed.id) {
                        s = placed;
                        break;
                    }
                }
            },
            [this](const std::optional<Uuid>& id) { selected = id; },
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
    void drag(SegmentTrackGesture& g, double x, std::initializer_list<double> path, double y = 20) {
        g.press(x, y, state());
        double last = x;
        for (double p : path) {
            last = p;
            g.move(p, state(), actions());
        }
        g.release(last, y, state(), actions());
    }
};

TEST(SegmentTrack, TrimsNeverLeaveASegmentShorterThanItsKindAllows) {
    struct Case {
        const char* name;
        SegmentTrackParams params;
        double pressX;
        double releaseX;
        double start;
        double end;
    };
    // Segment 2…4 s; its start edge is at 200 points, its end at 400.
    const Case cases[] = {
        {"zoom start past end", kZoom, 200, 700, 3.7, 4},
        {"zoom end before start", kZoom, 400, 20, 2, 2.3},
        {"text start past end", kText, 205, 700, 3.6, 4},
        {"text end before start", kText, 395, 20, 2, 2.4},
        {"scene start past end", kScene, 190, 700, 3.6, 4},
        {"scene end before start", kScene, 410, 20, 2, 2.4},
        {"start never below 0", kZoom, 200, -500, 0, 4},
        {"end past the recording only as the floor demands", kZoom, 400, 5000, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.segments = {{Uuid::random(), 2, 4}};
        host.selected = host.segments[0].id;
        SegmentTrackGesture gesture(c.params);
        host.drag(gesture, c.pressX, {c.pressX + 10, c.releaseX});
        EXPECT_NEAR(host.segments[0].start, c.start, 1e-9);
        EXPECT_NEAR(host.segments[0].end, c.end, 1e-9);
        EXPECT_EQ(host.begins, 1);
        EXPECT_EQ(host.commits, 1);
        EXPECT_TRUE(host.seeks.empty());
    }
}

TEST(SegmentTrack, MovesSnapStrictlyWithinEightPoints) {
    // 8 points are 0.08 s. The segment 2…4 s is pressed in its middle (300 points).
    struct Case {
        const char* name;
        double playhead;
        double dx;
        double start;
    };
    const Case cases[] = {
        {"to the playhead just inside", 5, 307.9, 5},
        {"not to the playhead at exactly 8 points", 5, 308, 5.08},
        {"to 0", 5, -192.1, 0},
        {"not to 0 at 8 points", 5, -192, 0.08},
        {"its end to the end of the row", 5, 592.1, 8},
        {"never past the end", 5, 900, 8},
        {"never before 0", 5, -900, 0},
        {"playhead near 0 snaps on to 0", 0.05, -190, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.playhead = c.playhead;
        host.segments = {{Uuid::random(), 2, 4}};
        SegmentTrackGesture gesture(kZoom);
        host.drag(gesture, 300, {300 + c.dx});
        EXPECT_NEAR(host.segments[0].start, c.start, 1e-9);
        EXPECT_NEAR(host.segments[0].end - host.segments[0].start, 2, 1e-9);
        EXPECT_EQ(host.selected, host.segments[0].id);
    }
}

TEST(SegmentTrack, TinySegmentsAreHiddenByShareOrByWidth) {
    struct Case {
        const char* name;
        SegmentTrackParams params;
        double length;  // seconds, on a 10 s row 1000 points wide
        bool visible;
    };
    const Case cases[] = {
        {"0.149 % of the row", kZoom, 0.0149, false},
        {"0.151 % of the row", kZoom, 0.0151, true},
        {"a scene 1.9 points wide", kScene, 0.019, false},
        {"a scene 2 points wide", kScene, 0.02, true},
        {"inverted", kText, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SegmentSpan> segments = {{Uuid::random(), 5, 5 + c.length}};
        TimelineMapping mapping = plainMapping();
        SegmentTrackGeometry g(segments, mapping, 1000, c.params);
        EXPECT_EQ(g.visible(segments[0]), c.visible);
        EXPECT_EQ(g.pills().size(), c.visible ? 1u : 0u);
        EXPECT_EQ(g.hit(503, 20).has_value(), c.visible);
        if (c.visible) {
            EXPECT_DOUBLE_EQ(g.pills()[0].width, 10);
            EXPECT_TRUE(g.hit(510, 20).has_value());
        }
    }
}

TEST(SegmentTrack, LanesRowsAndPlayhead) {
    TimelineMapping mapping = plainMapping();
    // Three overlapping texts take three lanes of 26 points; the single scene row ignores
    // the vertical position and puts its pills 8 points down, 32 high.
    std::vector<SegmentSpan> segments = {
        {Uuid::random(), 1, 5}, {Uuid::random(), 2, 6}, {Uuid::random(), 3, 7}};
    SegmentTrackGeometry texts(segments, mapping, 1000, kText);
    EXPECT_EQ(texts.laneCount(), 3);
    EXPECT_DOUBLE_EQ(texts.trackHeight(), 92);
    EXPECT_EQ(texts.hit(450, 70), 2u);
    EXPECT_EQ(texts.hit(450, 10), 0u);
    SegmentTrackGeometry scenes(segments, mapping, 1000, kScene);
    EXPECT_DOUBLE_EQ(scenes.trackHeight(), 40);
    EXPECT_DOUBLE_EQ(scenes.pills()[0].y, 8);
    EXPECT_DOUBLE_EQ(scenes.pills()[0].height, 32);
    // Overlapping scene pills: the earliest takes the press, wherever in height.
    EXPECT_EQ(scenes.hit(450, 2), 0u);
    EXPECT_EQ(scenes.hit(650, 2), 2u);
    EXPECT_EQ(scenes.hit(150, 39), 0u);
    std::vector<SegmentSpan> none;
    SegmentTrackGeometry zooms(none, mapping, 1000, kZoom);
    EXPECT_DOUBLE_EQ(zooms.trackHeight(), 46);
    EXPECT_DOUBLE_EQ(zooms.laneHeight(), 38);
    EXPECT_DOUBLE_EQ(zooms.playheadX(-3), -1.25);
    EXPECT_DOUBLE_EQ(zooms.playheadX(99), 998.75);
}

TEST(SegmentTrack, LaneChangesSettleOnASpring) {
    EXPECT_DOUBLE_EQ(laneSpringProgress(0), 0);
    EXPECT_DOUBLE_EQ(laneSpringProgress(-1), 0);
    EXPECT_DOUBLE_EQ(laneSpringProgress(kLaneSpringSeconds), 1);
    EXPECT_DOUBLE_EQ(laneSpringProgress(5), 1);
    double peak = 0;
    for (double t = 0.01; t < kLaneSpringSeconds; t += 0.01) {
        peak = std::max(peak, laneSpringProgress(t));
        EXPECT_GT(laneSpringProgress(t), 0);
    }
    EXPECT_GT(laneSpringProgress(0.15), 0.6) << "most of the way by half the response";
    EXPECT_LT(peak, 1.01) << "damped: a small overshoot only";
    EXPECT_NEAR(laneSpringProgress(kLaneSpringSeconds - 0.001), 1, 1e-3) << "no jump at the end";
}

TEST(SegmentTrack, AShownTrackMovesToItsNewLaneCount) {
    if (!ensureWidgetApplication())
        GTEST_SKIP() << "no widget application";
    SegmentTrackView track(kText, {{}, 10, [](std::size_t, bool) { return SegmentPillFace{}; }});
    track.resize(1000, track.height());
    const TimelineMapping mapping = plainMapping();
    const Uuid a = Uuid::random(), b = Uuid::random();
    auto laidOut = [&] { return static_cast<int>(std::ceil(track.geometry().trackHeight())); };
    // Hidden, the height follows at once.
    track.setSegments({{a, 1, 5}, {b, 2, 6}}, mapping);
    EXPECT_FALSE(track.isMovingLanes());
    EXPECT_EQ(track.geometry().laneCount(), 2);
    const int twoLanes = track.height();
    EXPECT_EQ(twoLanes, laidOut());
    track.show();
    track.setSegments({{a, 1, 5}, {b, 6, 8}}, mapping);
    EXPECT_TRUE(track.isMovingLanes());
    EXPECT_EQ(track.geometry().laneCount(), 1);
    EXPECT_LE(track.height(), twoLanes) << "it starts from the old height";
    ASSERT_TRUE(runEventsUntil([&] { return !track.isMovingLanes(); }));
    EXPECT_EQ(track.height(), laidOut());
    // The same lane count again moves nothing.
    track.setSegments({{a, 1, 4}, {b, 6, 9}}, mapping);
    EXPECT_FALSE(track.isMovingLanes());
}

TEST(SegmentTrack, TheEarliestPillTakesThePressInItsLane) {
    // On a 400-point row a 0.02 s segment widens to 10 points and overlaps the next one
    // in its lane; the later one is drawn over it, the earlier one takes the press.
    Host host;
    host.width = 400;
    host.segments = {{Uuid::random(), 1, 1.02}, {Uuid::random(), 1.15, 2}};
    SegmentTrackGeometry g(host.segments, host.mapping, host.width, kZoom);
    ASSERT_EQ(g.laneCount(), 1);
    EXPECT_EQ(g.hit(48, 20), 0u);
    EXPECT_EQ(g.hit(42, 20), 0u);
    EXPECT_EQ(g.hit(52, 20), 1u);
    SegmentTrackGesture gesture(kZoom);
    host.drag(gesture, 48, {});
    EXPECT_EQ(host.selected, host.segments[0].id);
}

TEST(SegmentTrack, ClicksSeekIntoTheSegment) {
    struct Case {
        const char* name;
        SegmentTrackParams params;
        double start;
        double end;
        double x;
        double seek;
    };
    const Case cases[] = {
        {"text near its start", kText, 2, 4, 201, 2.35},
        {"text near its end", kText, 2, 4, 399, 3.65},
        {"text in its middle", kText, 2, 4, 300, 3},
        {"short text near its start", kText, 2, 2.5, 201, 2.25},
        {"short text near its end", kText, 2, 2.5, 249, 2.25},
        {"zoom near its start", kZoom, 2, 4, 201, 2.01},
        {"zoom past its end on a widened pill", kZoom, 2, 2.05, 209, 2.05},
        {"scene at the clicked time", kScene, 2, 4, 333, 3.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.segments = {{Uuid::random(), c.start, c.end}};
        SegmentTrackGesture gesture(c.params);
        host.drag(gesture, c.x - 2, {c.x});
        ASSERT_EQ(host.seeks.size(), 1u);
        EXPECT_NEAR(host.seeks[0].first, c.seek, 1e-9);
        EXPECT_TRUE(host.seeks[0].second);
        EXPECT_EQ(host.selected, host.segments[0].id);
        EXPECT_EQ(host.begins + host.commits + host.cancels, 0);
    }
}

TEST(SegmentTrack, ADragThatComesBackIsAClickAndAScrubClearsTheSelection) {
    Host host;
    host.segments = {{Uuid::random(), 2, 4}};
    SegmentTrackGesture gesture(kZoom);
    // Out to 40 points and released 2 points from the press, where no move came first.
    gesture.press(300, 20, host.state());
    gesture.move(340, host.state(), host.actions());
    gesture.release(302, 20, host.state(), host.actions());
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.cancels, 1) << "the drag that came back is cancelled";
    EXPECT_EQ(host.commits, 0);
    EXPECT_DOUBLE_EQ(host.segments[0].start, 2) << "back exactly where it was";
    EXPECT_DOUBLE_EQ(host.segments[0].end, 4);
    ASSERT_EQ(host.seeks.size(), 1u);
    EXPECT_NEAR(host.seeks[0].first, 3.02, 1e-9) << "the click's seek";
    EXPECT_EQ(host.selected, host.segments[0].id);

    host.drag(gesture, 300, {340});
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.commits, 1);
    EXPECT_EQ(host.cancels, 1);
    EXPECT_NEAR(host.segments[0].start, 2.4, 1e-9);

    host.seeks.clear();
    host.drag(gesture, 700, {720, 760});
    EXPECT_FALSE(host.selected.has_value());
    ASSERT_EQ(host.seeks.size(), 3u);
    EXPECT_NEAR(host.seeks[0].first, 7.2, 1e-9);
    EXPECT_FALSE(host.seeks[0].second);
    EXPECT_NEAR(host.seeks[2].first, 7.6, 1e-9);
    EXPECT_TRUE(host.seeks[2].second);
    EXPECT_EQ(host.begins, 2) << "a scrub is no edit";
}

// --- The four bars over a real model

class SegmentBarsTest : public testing::EditedRecordingTest<SegmentBarsTest> {
  public:
    static testing::RecordingSpec recordingSpec() {
        testing::RecordingSpec spec = EditedRecordingTest::recordingSpec();
        spec.capture.duration = 8;
        spec.clicks = 4;
        return spec;
    }

  protected:
    void makeWidgets() override {
        host_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host_.get());
        column->setContentsMargins(18, 14, 18, 14);
        column->setSpacing(12);
        zoom_ = new ZoomBar(model_->edits(), model_->preview());
        scenes_ = new ScenesBar(model_->edits(), model_->preview());
        text_ = new TextBar(model_->edits(), model_->preview());
        blur_ = new BlurBar(model_->edits(), model_->preview());
        for (QWidget* bar : std::initializer_list<QWidget*>{zoom_, scenes_, text_, blur_})
            column->addWidget(bar);
        column->addStretch(1);
        host_->resize(820, 520);
        host_->show();
    }
    void SetUp() override {
        EditedRecordingTest::SetUp();
        if (HasFatalFailure())
            return;
        model_->edits().editSettings(
            [](ComposeSettings& settings) { settings.zoomSegments.clear(); });
    }

    // Adds one segment through the bar's add control, drags it by 60 points (one undo
    // step, saved), clicks it (nothing saved, no undo step) and deletes it from its
    // context menu; `spans` reads the segments of that kind from a document.
    template <class Read>
    void addDragClickDelete(SegmentBar* bar, TimelineBarButton* add, const QString& addItem,
                            const QString& deleteItem, Read spans) {
        model_->preview().seek(2, true);
        if (addItem.isEmpty()) {
            add->click();
        } else {
            add->menu()->aboutToShow();
            QAction* item = findAction(*add->menu(), addItem);
            ASSERT_NE(item, nullptr);
            item->trigger();
        }
        std::optional<EditDocument> doc = saved();
        ASSERT_TRUE(doc.has_value());
        std::vector<SegmentSpan> onDisk = spans(*doc);
        ASSERT_EQ(onDisk.size(), 1u);
        const ComposeSettings afterAdd = model_->edits().settings();

        SegmentTrackView* track = bar->track();
        SegmentTrackGeometry g = track->geometry();
        ASSERT_EQ(g.pills().size(), 1u);
        const SegmentTrackGeometry::Pill pill = g.pills()[0];
        QPoint middle(static_cast<int>(pill.x + pill.width / 2),
                      static_cast<int>(pill.y + pill.height / 2));
        // The new segment is selected, so its middle (away from both edges) moves it.
        vm::testing::horizontalDrag(*track, middle, {middle.x() + 20, middle.x() + 60});
        doc = saved();
        ASSERT_TRUE(doc.has_value());
        std::vector<SegmentSpan> moved = spans(*doc);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_GT(moved[0].start, onDisk[0].start + 0.3);
        EXPECT_EQ(track->segments()[0].start, moved[0].start);
        const ComposeSettings afterDrag = model_->edits().settings();
        model_->edits().undo();
        EXPECT_EQ(model_->edits().settings(), afterAdd) << "the drag is one undo step";
        model_->edits().redo();
        EXPECT_EQ(model_->edits().settings(), afterDrag);

        model_->waitForSaves();
        const auto mtime = std::filesystem::last_write_time(folder() / "edit.json");
        const SegmentTrackGeometry after = track->geometry();
        QPoint click(static_cast<int>(after.pills()[0].x + after.pills()[0].width / 2), middle.y());
        vm::testing::horizontalDrag(*track, click, {click.x() + 1});
        model_->waitForSaves();
        EXPECT_EQ(std::filesystem::last_write_time(folder() / "edit.json"), mtime);
        EXPECT_EQ(model_->edits().settings(), afterDrag);

        QMenu menu;
        ASSERT_TRUE(track->fillMenuAt(menu, QPointF(click)));
        QAction* remove = findAction(menu, deleteItem);
        ASSERT_NE(remove, nullptr);
        remove->trigger();
        doc = saved();
        ASSERT_TRUE(doc.has_value());
        EXPECT_TRUE(spans(*doc).empty());
        EXPECT_TRUE(track->segments().empty());
    }

    ZoomBar* zoom_ = nullptr;
    ScenesBar* scenes_ = nullptr;
    TextBar* text_ = nullptr;
    BlurBar* blur_ = nullptr;
};

template <class Segment>
std::vector<SegmentSpan> toSpans(const std::optional<std::vector<Segment>>& segments) {
    std::vector<SegmentSpan> spans;
    for (const Segment& s : segments.value_or(std::vector<Segment>{}))
        spans.push_back({s.id, s.start, s.end});
    return spans;
}

TEST_F(SegmentBarsTest, ZoomTrackGestures) {
    addDragClickDelete(zoom_, zoom_->addButton(), "", "Delete Zoom", [](const EditDocument& d) {
        std::vector<SegmentSpan> spans;
        for (const ZoomSegment& z : d.zoomSegments)
            spans.push_back({z.id, z.start, z.end});
        return spans;
    });
}

TEST_F(SegmentBarsTest, SceneTrackGestures) {
    addDragClickDelete(scenes_, scenes_->addButton(), "Camera only", "Delete Scene",
                       [](const EditDocument& d) { return toSpans(d.layoutSegments); });
}

TEST_F(SegmentBarsTest, TextTrackGestures) {
    addDragClickDelete(text_, text_->addButton(), "Lower third", "Delete Text",
                       [](const EditDocument& d) { return toSpans(d.textSegments); });
}

TEST_F(SegmentBarsTest, BlurTrackGestures) {
    addDragClickDelete(blur_, blur_->addButton(), "Mosaic", "Delete Blur",
                       [](const EditDocument& d) { return toSpans(d.blurRegions); });
}

// The zoom and scenes bars label their delete "Delete" beside the trash; the text and blur
// bars show the trash alone.
TEST_F(SegmentBarsTest, DeleteButtonsAreLabelledAsEachBarAsks) {
    struct Case {
        QWidget* bar;
        const char* toolTip;
        const char* text;
    };
    const Case cases[] = {
        {zoom_, "Delete the selected zoom (⌫)", "Delete"},
        {scenes_, "Delete the selected scene (⌫)", "Delete"},
        {text_, "Delete the selected text (⌫)", ""},
        {blur_, "Delete the selected blur (⌫)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        TimelineBarButton* found = nullptr;
        for (auto* button : c.bar->findChildren<TimelineBarButton*>()) {
            if (button->toolTip() == QString::fromUtf8(c.toolTip))
                found = button;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(found->toolButtonStyle(),
                  *c.text ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        EXPECT_FALSE(found->icon().isNull());
    }
}

TEST_F(SegmentBarsTest, HeaderControlsFollowTheSelection) {
    EXPECT_FALSE(zoom_->levelButton()->isVisibleTo(zoom_));
    model_->edits().addZoom(1);
    ASSERT_TRUE(model_->edits().selectedSegment().has_value());
    EXPECT_TRUE(zoom_->levelButton()->isVisibleTo(zoom_));
    Uuid id = model_->edits().selectedSegment()->id;
    model_->edits().setSegmentScale(id, 2);
    EXPECT_EQ(zoom_->levelButton()->text(), "2.0×");
    QMenu menu;
    zoom_->fillMenu(menu, id);
    QMenu* levels = menu.actions().at(0)->menu();
    ASSERT_NE(levels, nullptr);
    QStringList labels;
    for (QAction* a : levels->actions())
        labels << a->text();
    EXPECT_EQ(labels, QStringList({"1.2×", "1.5×", "1.8×", "2.2×", "2.6×", "3.0×"}));
    levels->actions().at(3)->trigger();
    EXPECT_EQ(zoom_->levelButton()->text(), "2.2×");

    EXPECT_EQ(ScenesBar::transitionLabel(0), "Instant");
    EXPECT_EQ(ScenesBar::transitionLabel(0.45), "0.45s");
    EXPECT_EQ(ScenesBar::transitionLabel(1.2), "1.2s");
    EXPECT_DOUBLE_EQ(ZoomBar::pillOpacity(1.0), 0.55);
    EXPECT_DOUBLE_EQ(ZoomBar::pillOpacity(3.0), 0.9);
    EXPECT_DOUBLE_EQ(ZoomBar::pillOpacity(9.0), 0.9);

    // Words typed into the text field are saved when the field loses focus, not only on
    // Return.
    model_->edits().addText(TextStyle::lowerThird);
    ASSERT_TRUE(text_->wordsField()->isVisibleTo(text_));
    EXPECT_TRUE(text_->subtextField()->isVisibleTo(text_));
    EXPECT_EQ(text_->wordsField()->placeholderText(), "Name");
    host_->activateWindow();
    text_->wordsField()->setFocus();
    text_->wordsField()->selectAll();
    QTest::keyClicks(text_->wordsField(), "Ada Lovelace");
    EXPECT_EQ(model_->edits().selectedText()->text, "Ada Lovelace");
    text_->wordsField()->clearFocus();
    QApplication::sendEvent(text_->wordsField(), new QFocusEvent(QEvent::FocusOut));
    std::optional<EditDocument> doc = saved();
    ASSERT_TRUE(doc && doc->textSegments && doc->textSegments->size() == 1);
    EXPECT_EQ(doc->textSegments->at(0).text, "Ada Lovelace");

    // A solid box shows colour swatches in place of the strength; one click is one undo
    // step and is saved.
    model_->edits().addBlurRegion(RedactStyle::pixelate);
    EXPECT_TRUE(blur_->strengthSlider()->isVisibleTo(blur_));
    EXPECT_FALSE(blur_->swatches()->isVisibleTo(blur_));
    model_->edits().setBlurStyle(model_->edits().selectedBlur()->id, RedactStyle::block);
    ASSERT_TRUE(blur_->swatches()->isVisibleTo(blur_));
    EXPECT_FALSE(blur_->strengthSlider()->isVisibleTo(blur_));
    const ComposeSettings before = model_->edits().settings();
    auto swatches = blur_->swatches()->findChildren<QAbstractButton*>();
    ASSERT_EQ(swatches.size(), 10);
    QTest::mouseClick(swatches[3], Qt::LeftButton, {}, QPoint(7, 7));
    doc = saved();
    ASSERT_TRUE(doc && doc->blurRegions && doc->blurRegions->size() == 1);
    EXPECT_EQ(doc->blurRegions->at(0).colorHex, "#D64541");
    model_->edits().undo();
    EXPECT_EQ(model_->edits().settings(), before);
}

TEST_F(SegmentBarsTest, ADragOfTheBlurStrengthIsOneUndoStepAndOneSave) {
    model_->edits().addBlurRegion(RedactStyle::blur);
    ASSERT_TRUE(model_->edits().selectedBlur().has_value());
    QSlider* slider = blur_->strengthSlider();
    ASSERT_TRUE(slider->isVisibleTo(blur_));
    model_->waitForSaves();
    const ComposeSettings before = model_->edits().settings();
    const std::size_t undos = model_->edits().undoCount();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QPoint knob =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    const int steps[] = {knob.x() + 6, knob.x() + 14, knob.x() + 22, knob.x() + 30};
    vm::testing::horizontalDrag(*slider, knob, {steps[0], steps[1], steps[2], steps[3]});
    const double dragged = model_->edits().selectedBlur()->strength;
    EXPECT_GT(dragged, before.blurRegions[0].strength + 0.05);
    EXPECT_EQ(model_->edits().undoCount(), undos + 1) << "the whole drag is one step";
    std::optional<EditDocument> doc = saved();
    ASSERT_TRUE(doc && doc->blurRegions && doc->blurRegions->size() == 1);
    EXPECT_DOUBLE_EQ(doc->blurRegions->at(0).strength, dragged);
    model_->edits().undo();
    EXPECT_EQ(model_->edits().settings(), before);
}

TEST_F(SegmentBarsTest, Screenshots) {
    // Overlapping segments on several lanes of each track, one selected on each.
    auto id = [] { return Uuid::random(); };
    ComposeSettings settings = model_->edits().settings();
    settings.zoomSegments = {{id(), 0.4, 2.6, 1.5, {}, {}},
                             {id(), 1.2, 3.4, 2.2, {}, {}},
                             {id(), 2.0, 2.6, 3.0, {}, {}},
                             {id(), 4.5, 7.5, 1.2, {}, {}}};
    LayoutSegment a{id(), 0.5, 2.5, CameraLayout::cameraOnly};
    LayoutSegment b{id(), 2.5, 5.0, CameraLayout::both};
    LayoutSegment c{id(), 5.6, 7.6, CameraLayout::screenOnly};
    settings.layoutSegments = {a, b, c};
    auto text = [&](double s, double e, TextStyle style, const char* words) {
        TextSegment t;
        t.id = id();
        t.start = s;
        t.end = e;
        t.style = style;
        t.text = words;
        return t;
    };
    settings.textSegments = {text(0.3, 3.0, TextStyle::title, "Welcome to the demo"),
                             text(1.0, 4.2, TextStyle::lowerThird, "Ada Lovelace"),
                             text(2.2, 5.0, TextStyle::caption, "Click Settings"),
                             text(6.0, 7.8, TextStyle::caption, "Done")};
    auto region = [&](double s, double e, RedactStyle style) {
        BlurRegion r;
        r.id = id();
        r.start = s;
        r.end = e;
        r.style = style;
        r.width = 100;
        r.height = 40;
        return r;
    };
    settings.blurRegions = {region(0.8, 3.6, RedactStyle::blur),
                            region(2.0, 5.2, RedactStyle::pixelate),
                            region(5.5, 6.0, RedactStyle::block)};
    model_->edits().editSettings([&](ComposeSettings& s) { s = settings; });
    model_->preview().seek(2.3, true);
    const QString names[] = {"segment-tracks-light.png", "segment-tracks-dark.png"};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Light shows a selected zoom's header controls, dark a selected solid box's.
        if (dark) {
            model_->edits().setSelectedBlurID(settings.blurRegions[2].id);
        } else {
            model_->edits().setSelectedSegmentID(settings.zoomSegments[1].id);
        }
        host_->setPalette(appearancePalette(dark));
        testing::runEventsFor(0.2);
        ASSERT_TRUE(runEventsUntil([&] {
            return !zoom_->track()->isMovingLanes() && !text_->track()->isMovingLanes() &&
                   !blur_->track()->isMovingLanes();
        }));
        QImage shot = host_->grab().toImage();
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(names[dark ? 1 : 0]));
        }
        EXPECT_EQ(zoom_->track()->geometry().laneCount(), 3);
        EXPECT_EQ(text_->track()->geometry().laneCount(), 3);
        EXPECT_EQ(blur_->track()->geometry().laneCount(), 2);
        // The camera-only scene's pill is drawn in its violet.
        SegmentTrackGeometry g = scenes_->track()->geometry();
        QPoint inPill =
            scenes_->track()->mapTo(host_.get(), QPoint(static_cast<int>(g.pills()[0].x + 30), 30));
        QColor violet = shot.pixelColor(inPill * shot.devicePixelRatio());
        EXPECT_GT(violet.blueF(), violet.greenF() + 0.2);
    }
}

}  // namespace
}  // namespace vm
