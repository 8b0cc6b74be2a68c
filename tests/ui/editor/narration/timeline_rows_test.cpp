// The rows of the timeline behave alike: over a real model and a recording made at test
// time, the same real press, drag and release on the clip row, the four segment tracks and
// the narration lane. Where two pills of one lane overlap, the earliest takes the press; a
// drag that comes back within the click band before its release is a click (the edit as
// it was, no undo step, no save); one released away is one undo step and one save. Then
// every row, light and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "editor/narration_controller.h"
#include "fixtures/edited_recording_test.h"
#include "support/widget_gestures.h"
#include "ui/editor/narration/voiceover_timeline_view.h"
#include "ui/editor/narration/voiceover_track_bar.h"
#include "ui/editor/timeline/blur_bar.h"
#include "ui/editor/timeline/clip_bar.h"
#include "ui/editor/timeline/clips_timeline_view.h"
#include "ui/editor/timeline/scenes_bar.h"
#include "ui/editor/timeline/text_bar.h"
#include "ui/editor/timeline/zoom_bar.h"
#include "ui/kit/editor_colors.h"

namespace vm {
namespace {

using testing::findAction;
using testing::runEventsUntil;

class TimelineRowRulesTest : public testing::EditedRecordingTest<TimelineRowRulesTest> {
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
        EditSession& edits = model_->edits();
        EditorPreview& preview = model_->preview();
        clips_ = new ClipBar(edits, preview, model_->audio());
        zoom_ = new ZoomBar(edits, preview);
        scenes_ = new ScenesBar(edits, preview);
        text_ = new TextBar(edits, preview);
        blur_ = new BlurBar(edits, preview);
        voice_ = new VoiceoverTrackBar(edits, preview, model_->exporter(),
                                       qobject_cast<NarrationController*>(model_->voice()));
        for (QWidget* bar :
             std::initializer_list<QWidget*>{clips_, zoom_, scenes_, text_, blur_, voice_})
            column->addWidget(bar);
        column->addStretch(1);
        host_->resize(820, 640);
        host_->show();
    }

    // One pill row: its widget, how to give it two items of its kind at given source
    // spans (the earlier one first), and the items and selection it shows.
    struct PillRow {
        const char* name;
        QWidget* row;
        std::function<void(ComposeSettings&, std::pair<double, double>, std::pair<double, double>)>
            place;
        std::function<std::vector<SegmentSpan>(const ComposeSettings&)> spans;
        std::function<std::vector<QRectF>()> pills;  // in list order, row coordinates
        std::function<std::optional<Uuid>()> selected;
    };

    template <class Track>
    static std::function<std::vector<QRectF>()> pillsOf(Track* track) {
        return [track] {
            std::vector<QRectF> rects;
            const auto geometry = track->geometry();
            for (const auto& p : geometry.pills())
                rects.emplace_back(p.x, p.y, p.width, p.height);
            return rects;
        };
    }

    template <class Segment>
    static std::vector<SegmentSpan> spansOf(const std::vector<Segment>& segments) {
        std::vector<SegmentSpan> spans;
        for (const Segment& s : segments)
            spans.push_back({s.id, s.start, s.end});
        return spans;
    }

    // Two segments of a kind the bar's add control makes, moved to the spans given.
    template <class Segment>
    static void twoOf(std::vector<Segment>& segments, std::pair<double, double> a,
                      std::pair<double, double> b) {
        segments.resize(1);
        segments.push_back(segments[0]);
        segments[1].id = Uuid::random();
        for (auto [s, span] : {std::pair{&segments[0], a}, std::pair{&segments[1], b}}) {
            s->start = span.first;
            s->end = span.second;
        }
    }

    std::vector<PillRow> pillRows() {
        SegmentTrackView* zoom = zoom_->track();
        SegmentTrackView* scenes = scenes_->track();
        SegmentTrackView* text = text_->track();
        SegmentTrackView* blur = blur_->track();
        VoiceoverTimelineView* lane = voice_->lane();
        return {
            {"zoom", zoom, [](ComposeSettings& s, auto a, auto b) { twoOf(s.zoomSegments, a, b); },
             [](const ComposeSettings& s) { return spansOf(s.zoomSegments); }, pillsOf(zoom),
             [zoom] { return zoom->selectedID(); }},
            {"text", text, [](ComposeSettings& s, auto a, auto b) { twoOf(s.textSegments, a, b); },
             [](const ComposeSettings& s) { return spansOf(s.textSegments); }, pillsOf(text),
             [text] { return text->selectedID(); }},
            {"scenes", scenes,
             [](ComposeSettings& s, auto a, auto b) { twoOf(s.layoutSegments, a, b); },
             [](const ComposeSettings& s) { return spansOf(s.layoutSegments); }, pillsOf(scenes),
             [scenes] { return scenes->selectedID(); }},
            {"blur", blur, [](ComposeSettings& s, auto a, auto b) { twoOf(s.blurRegions, a, b); },
             [](const ComposeSettings& s) { return spansOf(s.blurRegions); }, pillsOf(blur),
             [blur] { return blur->selectedID(); }},
            {"narration lane", lane,
             [](ComposeSettings& s, auto a, auto b) {
                 s.voiceovers.clear();
                 for (auto [start, end] : {a, b}) {
                     VoiceoverSegment mute;
                     mute.id = Uuid::random();
                     mute.start = start;
                     mute.end = end;
                     s.voiceovers.push_back(mute);
                 }
             },
             [](const ComposeSettings& s) { return spansOf(s.voiceovers); }, pillsOf(lane),
             [lane] { return lane->selectedID(); }},
        };
    }

    // One of each segment kind from the bars' own add controls, so every kind is whole.
    void addOneOfEach() {
        model_->preview().seek(2, true);
        zoom_->addButton()->click();
        for (auto [add, item] :
             {std::pair<TimelineBarButton*, QString>{scenes_->addButton(), "Camera only"},
              std::pair<TimelineBarButton*, QString>{text_->addButton(), "Lower third"},
              std::pair<TimelineBarButton*, QString>{blur_->addButton(), "Mosaic"}}) {
            add->menu()->aboutToShow();
            QAction* action = findAction(*add->menu(), item);
            ASSERT_NE(action, nullptr) << item.toStdString();
            action->trigger();
        }
    }

    void SetUp() override {
        EditedRecordingTest::SetUp();
        if (HasFatalFailure())
            return;
        model_->edits().editSettings(
            [](ComposeSettings& settings) { settings.zoomSegments.clear(); });
        addOneOfEach();
    }

    ClipBar* clips_ = nullptr;
    ZoomBar* zoom_ = nullptr;
    ScenesBar* scenes_ = nullptr;
    TextBar* text_ = nullptr;
    BlurBar* blur_ = nullptr;
    VoiceoverTrackBar* voice_ = nullptr;
};

QPoint centre(const QRectF& r) {
    return r.center().toPoint();
}

TEST_F(TimelineRowRulesTest,
       EveryPillRowPressesTheEarliestPillAndTurnsADragThatComesBackIntoAClick) {
    const double o = model_->preview().outputDuration();
    ASSERT_GT(o, 4);
    for (const PillRow& row : pillRows()) {
        SCOPED_TRACE(row.name);
        // A 3-point item whose pill widens to 10 points over the start of the next one,
        // which begins a little more than 1.2 % of the output after its end, so both share
        // a lane: on a row narrow enough that 1.2 % of it is under 6 points.
        row.row->setFixedWidth(420);
        ASSERT_TRUE(runEventsUntil([&] { return row.row->width() == 420; }));
        const double w = row.row->width();
        ASSERT_LT(0.0125 * w + 3, 9) << "the row is too wide for the pills to overlap";
        const double shortEnd = 1.0 + 3 / w * o;
        ComposeSettings settings = model_->edits().settings();
        row.place(settings, {1.0, shortEnd}, {shortEnd + 0.0125 * o, 3.0});
        model_->edits().editSettings([&](ComposeSettings& s) { s = settings; });
        model_->preview().seek(6, true);
        ASSERT_TRUE(runEventsUntil([&] { return row.pills().size() == 2; }));
        const std::vector<SegmentSpan> items = row.spans(model_->edits().settings());
        const std::vector<QRectF> pills = row.pills();
        ASSERT_EQ(pills[0].top(), pills[1].top()) << "one lane";
        ASSERT_GT(pills[0].right(), pills[1].left() + 1) << "the earlier pill reaches over";
        const QPoint overlap(static_cast<int>((pills[0].right() + pills[1].left()) / 2),
                             centre(pills[1]).y());

        // The press on the overlap takes the earlier item, though the later is drawn on top.
        testing::horizontalDrag(*row.row, overlap, {});
        EXPECT_EQ(row.selected(), items[0].id);

        // Out by 40 points and released 2 points from the press, after a move back there or
        // straight from 40 points out, also while another edit is open (words typed into a
        // field that keeps the focus): a click on the later item's middle. The items are
        // exactly as they were; no undo step, nothing saved.
        const ComposeSettings before = model_->edits().settings();
        const std::size_t undos = model_->edits().undoCount();
        const auto savedAt = this->savedAt();
        const QPoint middle = centre(pills[1]);
        struct ComeBack {
            const char* name;
            bool moveBack;
            bool editOpen;
        };
        for (const ComeBack& c :
             {ComeBack{"moved back", true, false}, ComeBack{"released back", false, false},
              ComeBack{"released back inside an open edit", false, true}}) {
            SCOPED_TRACE(c.name);
            std::optional<EditGesture> open;
            if (c.editOpen)
                open.emplace(model_->edits());
            if (c.moveBack)
                testing::horizontalDrag(*row.row, middle,
                                        {middle.x() + 20, middle.x() + 40, middle.x() + 2});
            else
                testing::horizontalDrag(*row.row, middle, {middle.x() + 20, middle.x() + 40},
                                        middle.x() + 2);
            open.reset();
            EXPECT_EQ(model_->edits().settings(), before);
            EXPECT_EQ(model_->edits().undoCount(), undos);
            EXPECT_EQ(this->savedAt(), savedAt);
            EXPECT_EQ(row.selected(), items[1].id) << "the click selects what lies under it";
        }

        // The same drag released 40 points out is one undo step and one save.
        testing::horizontalDrag(*row.row, middle, {middle.x() + 20, middle.x() + 40});
        EXPECT_EQ(model_->edits().undoCount(), undos + 1);
        std::optional<EditDocument> doc = saved();
        ASSERT_TRUE(doc.has_value());
        const std::vector<SegmentSpan> moved = row.spans(model_->edits().settings());
        EXPECT_GT(moved[1].start, items[1].start);
        model_->edits().undo();
        EXPECT_EQ(row.spans(model_->edits().settings())[1].start, items[1].start);
    }
}

TEST_F(TimelineRowRulesTest, ATrimOfTheClipRowThatComesBackIsAClick) {
    ClipsTimelineView* row = clips_->row();
    model_->edits().setSelectedClipID(model_->edits().keptRanges().front().id);
    runEventsUntil([&] { return row->width() > 100; });
    const std::vector<KeptRange> before = model_->edits().keptRanges();
    const std::size_t undos = model_->edits().undoCount();
    const auto savedAt = this->savedAt();
    // The selected (only) clip's end edge, dragged 60 points in and released 1 point off,
    // after a move back there or straight from 60 points in, also while another edit is open.
    const QPoint edge(row->width() - 4, row->height() / 2);
    for (auto [moveBack, editOpen] : {std::pair{true, false}, {false, false}, {false, true}}) {
        SCOPED_TRACE(moveBack ? "moved back" : editOpen ? "inside an open edit" : "released back");
        model_->edits().setSelectedClipID(model_->edits().keptRanges().front().id);
        std::optional<EditGesture> open;
        if (editOpen)
            open.emplace(model_->edits());
        if (moveBack)
            testing::horizontalDrag(*row, edge, {edge.x() - 30, edge.x() - 60, edge.x() - 1});
        else
            testing::horizontalDrag(*row, edge, {edge.x() - 30, edge.x() - 60}, edge.x() - 1);
        open.reset();
        EXPECT_EQ(model_->edits().keptRanges(), before);
        EXPECT_EQ(model_->edits().undoCount(), undos);
        EXPECT_EQ(this->savedAt(), savedAt);
    }

    model_->edits().setSelectedClipID(model_->edits().keptRanges().front().id);
    testing::horizontalDrag(*row, edge, {edge.x() - 30, edge.x() - 60});
    EXPECT_LT(model_->edits().keptRanges().front().end, before.front().end);
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    model_->edits().undo();
    EXPECT_EQ(model_->edits().keptRanges(), before);
}

TEST_F(TimelineRowRulesTest, Screenshots) {
    ComposeSettings settings = model_->edits().settings();
    for (const PillRow& row : pillRows())
        row.place(settings, {0.8, 2.6}, {1.9, 4.4});
    VoiceoverSegment lowered;
    lowered.id = Uuid::random();
    lowered.start = 5.2;
    lowered.end = 7.1;
    lowered.originalVolume = 0.25;
    settings.voiceovers.push_back(lowered);
    model_->edits().editSettings([&](ComposeSettings& s) { s = settings; });
    model_->preview().seek(3.1, true);
    const QString names[] = {"timeline-rows-light.png", "timeline-rows-dark.png"};
    const std::vector<QWidget*> rows{clips_->row(),  zoom_->track(), scenes_->track(),
                                     text_->track(), blur_->track(), voice_->lane()};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            model_->edits().setSelectedVoiceID(lowered.id);
        else
            model_->edits().setSelectedClipID(model_->edits().keptRanges().front().id);
        host_->setPalette(appearancePalette(dark));
        // The rows settle first: no track moves its pills between lanes, the narration lane
        // has eased to its height, and the bars' layouts have given every row its room (a
        // row taller than its place is cut off, and the host's background shows where its
        // bottom is read).
        auto* growth = voice_->lane()->findChild<QVariantAnimation*>("laneGrowth");
        ASSERT_NE(growth, nullptr);
        ASSERT_TRUE(runEventsUntil(
            [&] {
                if (zoom_->track()->isMovingLanes() || scenes_->track()->isMovingLanes() ||
                    text_->track()->isMovingLanes() || blur_->track()->isMovingLanes() ||
                    growth->state() != QAbstractAnimation::Stopped)
                    return false;
                return std::all_of(rows.begin(), rows.end(), [&](QWidget* row) {
                    for (QWidget* w = row; w != host_.get(); w = w->parentWidget()) {
                        if (!w->parentWidget()->rect().contains(w->geometry()))
                            return false;
                    }
                    return true;
                });
            },
            60));
        QImage shot = host_->grab().toImage();
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(names[dark ? 1 : 0]));
        }
        // The playhead crosses every row in white.
        for (QWidget* row : rows) {
            const auto* timelineRow = static_cast<const TimelineRow*>(row);
            QPoint at = row->mapTo(
                host_.get(), QPoint(static_cast<int>(timelineRow->xAt(3.1)), row->height() - 3));
            QColor c = shot.pixelColor(at * shot.devicePixelRatio());
            EXPECT_GT(c.lightnessF(), 0.9) << row->metaObject()->className();
        }
    }
}

}  // namespace
}  // namespace vm
