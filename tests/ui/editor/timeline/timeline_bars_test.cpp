// The clip and audio bars: their rows' texts and drawing rules, real press-move-release
// gestures on the rows, the Remove Silence panel's keys and summary, and both bars over a
// real model with a recording made at test time (undo and save of a trim, screenshots of
// the rows with cuts, a 2× clip, a pending silence plan and a narration span, light and
// dark).
#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "editor/editor_model.h"
#include "editor/narration_controller.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "support/widget_gestures.h"
#include "ui/editor/timeline/audio_bar.h"
#include "ui/editor/timeline/audio_timeline_view.h"
#include "ui/editor/timeline/clip_bar.h"
#include "ui/editor/timeline/clips_timeline_view.h"
#include "ui/editor/timeline/silence_trim_panel.h"
#include "ui/editor/timeline/waveform_drawing.h"
#include "ui/kit/editor_colors.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;

TEST(TimelineBarTexts, SpeedBadgeShowsThePlaybackSpeed) {
    struct Case {
        std::optional<double> speed;
        double width;
        const char* text;
    };
    const Case cases[] = {
        {2, 100, "2×"},          {1.5, 100, "1.5×"}, {0.5, 100, "0.5×"},
        {8, 100, "4×"},          {0.1, 100, "0.3×"}, {1, 100, ""},
        {std::nullopt, 100, ""}, {2, 34, ""},        {2, 35, "2×"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KeptRange clip{Uuid::random(), 0, 1, c.speed};
        EXPECT_EQ(ClipsTimelineView::badgeText(clip, c.width), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(speedLabel(3), "3×");
    EXPECT_EQ(speedLabel(2.5), "2.5×");
}

TEST(TimelineBarTexts, AudioStatusShowsTheWholePercent) {
    using Kind = AudioTrackState::Kind;
    struct Case {
        AudioTrackState state;
        const char* text;
    };
    const Case cases[] = {
        {{Kind::analyzing, 0}, "Reading audio…"},
        {{Kind::analyzing, 0.02}, "Reading audio…"},
        {{Kind::analyzing, 0.29}, "Reading audio… 29%"},
        {{Kind::analyzing, 0.42}, "Reading audio… 42%"},
        {{Kind::analyzing, 0.456}, "Reading audio… 45%"},
        {{Kind::analyzing, 0.57}, "Reading audio… 57%"},
        {{Kind::analyzing, 0.5}, "Reading audio… 50%"},
        {{Kind::analyzing, 0.999}, "Reading audio… 99%"},
        {{Kind::ready, 0}, ""},
        {{Kind::silent, 0}, "This recording’s audio is silent"},
        {{Kind::noAudio, 0}, "No audio in this recording"},
        {{Kind::failed, 0}, "Audio couldn’t be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AudioTimelineView::statusText(c.state), QString::fromUtf8(c.text));
    }
}

TEST(TimelineBarTexts, SilencePanelDuration) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {-3, "0.0 s"}, {0, "0.0 s"},    {NAN, "0.0 s"},  {12.34, "12.3 s"}, {59.96, "60.0 s"},
        {60, "1:00"},  {119.6, "2:00"}, {125.4, "2:05"}, {3599.5, "60:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SilenceTrimPanel::duration(c.seconds), QString::fromUtf8(c.text));
    }
}

TEST(TimelineBarTexts, APlanRemovesSomethingOnlyWhenItSavesTime) {
    KeptRange kept{Uuid::random(), 0, 5, {}};
    struct Case {
        const char* name;
        std::optional<SilencePlan> plan;
        bool removes;
    };
    const Case cases[] = {
        {"no plan", std::nullopt, false},
        {"cuts saving 0.5 s", SilencePlan{{kept}, {{5, 5.5}}, 5.5, 5}, true},
        {"cuts saving 0.04 s", SilencePlan{{kept}, {{5, 5.04}}, 5.04, 5}, false},
        {"no cuts", SilencePlan{{kept}, {}, 5, 5}, false},
        {"nothing kept", SilencePlan{{}, {{0, 5}}, 5, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SilenceTrimPanel::removesSomething(c.plan), c.removes);
    }
}

TEST(WaveformDrawing, LevelsAndThresholdShareOneScale) {
    const double half = 10;
    EXPECT_DOUBLE_EQ(levelHalfHeight(-58, -58, half), 0.6);
    EXPECT_DOUBLE_EQ(levelHalfHeight(-100, -58, half), 0.6);
    EXPECT_DOUBLE_EQ(levelHalfHeight(-29, -58, half), 5);
    EXPECT_DOUBLE_EQ(levelHalfHeight(-57.9, -58, half), 0.6);
    EXPECT_DOUBLE_EQ(levelHalfHeight(0, -58, half), 10);
    EXPECT_DOUBLE_EQ(levelHalfHeight(6, -58, half), 10);
    EXPECT_DOUBLE_EQ(thresholdOffset(-29, -58, half), levelHalfHeight(-29, -58, half));
    EXPECT_DOUBLE_EQ(thresholdOffset(-70, -58, half), 0);
    EXPECT_DOUBLE_EQ(thresholdOffset(3, -58, half), 10);
}

TEST(WaveformDrawing, DiagonalHatch) {
    EXPECT_TRUE(diagonalHatch(QRectF(0, 0, 0, 10), 5).isEmpty());
    EXPECT_TRUE(diagonalHatch(QRectF(0, 0, 10, 0), 5).isEmpty());
    // Spacing 1 counts as 2: lines start at x = −10, −8, … 10 over a 10 × 10 square.
    QPainterPath path = diagonalHatch(QRectF(0, 0, 10, 10), 1);
    ASSERT_EQ(path.elementCount(), 2 * 11);
    EXPECT_DOUBLE_EQ(path.elementAt(0).x, -10);
    EXPECT_DOUBLE_EQ(path.elementAt(0).y, 10);
    EXPECT_DOUBLE_EQ(path.elementAt(1).x, 0);
    EXPECT_DOUBLE_EQ(path.elementAt(1).y, 0);
    EXPECT_DOUBLE_EQ(path.elementAt(2).x, -8);
}

class TimelineRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ensureWidgetApplication())
            GTEST_SKIP() << "no widget application";
    }
};

TEST_F(TimelineRowsTest, ADragOnTheClipRowMakesOneUndoStepAndOneSaveAndAClickNone) {
    ClipsTimelineView row({46, {0.3, 15}});
    row.resize(230, 46);
    std::vector<KeptRange> clips = {
        {Uuid::random(), 0, 10, {}}, {Uuid::random(), 12, 20, {}}, {Uuid::random(), 25, 30, {}}};
    std::optional<Uuid> selected = clips[1].id;
    int begins = 0, commits = 0, cancels = 0, seeks = 0;
    row.setClips(clips, 40);
    row.setSelectedID(selected);
    row.setActions({
        [&](const Uuid& id, double start, double end) {
            for (KeptRange& c : clips) {
                if (c.id == id) {
                    c.start = start;
                    c.end = end;
                }
            }
            row.setClips(clips, 40);
        },
        [&](const std::optional<Uuid>& id) {
            selected = id;
            row.setSelectedID(id);
        },
        [&](double, bool) { ++seeks; },
        {[&] { ++begins; }, [&] { ++commits; }, [&] { ++cancels; }},
    });
    vm::testing::horizontalDrag(row, {100, 20}, {105, 110, 120, 130, 140, 150});
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_NEAR(clips[1].start, 17, 1e-9);
    EXPECT_EQ(seeks, 0);

    begins = commits = 0;
    vm::testing::horizontalDrag(row, {50, 20}, {51, 52});
    EXPECT_EQ(begins + commits + cancels, 0);
    EXPECT_EQ(seeks, 1);
    EXPECT_EQ(selected, clips[0].id);

    // A scrub clears the selection and never snapshots.
    vm::testing::horizontalDrag(row, {50, 20}, {70, 90});
    EXPECT_FALSE(selected.has_value());
    EXPECT_EQ(begins + commits + cancels, 0);
}

TEST_F(TimelineRowsTest, TheAudioRowScrubs) {
    AudioTimelineView row({42, -58});
    row.resize(200, 42);
    row.setClips({{Uuid::random(), 0, 20, {}}}, 20);
    std::vector<std::pair<double, bool>> seeks;
    row.setOnSeek([&](double t, bool precise) { seeks.emplace_back(t, precise); });
    vm::testing::horizontalDrag(row, {50, 20}, {});
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0], std::make_pair(5.0, false));
    EXPECT_EQ(seeks[1], std::make_pair(5.0, true));
    seeks.clear();
    vm::testing::horizontalDrag(row, {50, 20}, {-40, 400});
    ASSERT_EQ(seeks.size(), 4u);
    EXPECT_EQ(seeks[1].first, 0);
    EXPECT_EQ(seeks[3], std::make_pair(20.0, true));
}

TEST_F(TimelineRowsTest, SilencePanelKeysAndAuto) {
    std::vector<SilenceOptions> written;
    int applies = 0, cancels = 0;
    SilenceTrimPanel panel({[&](const SilenceOptions& o) { written.push_back(o); },
                            [&] { ++applies; }, [&] { ++cancels; }});
    KeptRange kept{Uuid::random(), 0, 5, {}};
    SilenceTrimPanel::Inputs inputs;
    inputs.options = {-40, 0.7, 0.12};
    inputs.suggestedThresholdDB = -33;
    inputs.sourceDuration = 6;
    inputs.plan = SilencePlan{{kept}, {{5, 5.04}}, 5.04, 5};
    panel.setInputs(inputs);
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_TRUE(panel.summaryText().startsWith("No silence to remove"));
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(applies, 0);
    EXPECT_TRUE(written.empty());  // showing inputs writes nothing

    inputs.plan = SilencePlan{{kept}, {{5, 6}}, 6, 5};
    panel.setInputs(inputs);
    EXPECT_TRUE(panel.applyButton()->isEnabled());
    EXPECT_EQ(panel.summaryText(), "−1.0 s\n1 cut removed\n6.0 s → 5.0 s");
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_EQ(applies, 1);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);

    inputs.plan = SilencePlan{{}, {{0, 6}}, 6, 0};
    panel.setInputs(inputs);
    EXPECT_TRUE(panel.summaryText().startsWith("Everything is below this threshold"));

    panel.autoButton()->click();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (SilenceOptions{-33, 0.7, 0.12}));
    panel.thresholdSlider()->setValue(0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_DOUBLE_EQ(written[1].thresholdDB, -60);
}

// A new saved time counts from the time shown to the new one and settles on it exactly; a
// change between the figure and a message fades the new content in until it is opaque.
TEST_F(TimelineRowsTest, SilenceSummarySettlesOnTheNewPlan) {
    SilenceTrimPanel panel({[](const SilenceOptions&) {}, [] {}, [] {}});
    KeptRange kept{Uuid::random(), 0, 5, {}};
    SilenceTrimPanel::Inputs inputs;
    inputs.sourceDuration = 80;
    inputs.plan = SilencePlan{{kept}, {{5, 6}}, 80, 79};
    panel.setInputs(inputs);
    EXPECT_FALSE(panel.summaryAnimating());  // not on screen yet: shown at once
    EXPECT_EQ(panel.shownFigure(), "−1.0 s");
    panel.show();

    inputs.plan = SilencePlan{{kept}, {{5, 6}, {10, 73}}, 80, 16};
    panel.setInputs(inputs);
    EXPECT_EQ(panel.summaryText(), "−1:04\n2 cuts removed\n1:20 → 16.0 s");
    EXPECT_TRUE(panel.summaryAnimating());
    EXPECT_EQ(panel.summaryOpacity(), 1.0);  // same form: only the figure counts
    ASSERT_TRUE(runEventsUntil([&] { return !panel.summaryAnimating(); }));
    EXPECT_EQ(panel.shownFigure(), "−1:04");

    inputs.plan = SilencePlan{{kept}, {}, 80, 80};
    panel.setInputs(inputs);
    EXPECT_LT(panel.summaryOpacity(), 1.0);
    ASSERT_TRUE(runEventsUntil([&] { return !panel.summaryAnimating(); }));
    EXPECT_EQ(panel.summaryOpacity(), 1.0);
    EXPECT_TRUE(panel.summaryText().startsWith("No silence to remove"));

    inputs.plan = SilencePlan{{kept}, {{5, 6}}, 80, 79};
    panel.setInputs(inputs);
    ASSERT_TRUE(runEventsUntil([&] { return !panel.summaryAnimating(); }));
    EXPECT_EQ(panel.shownFigure(), "−1.0 s");
    EXPECT_EQ(panel.summaryOpacity(), 1.0);
}

// Both bars over a real model: a 6 s recording whose tone stops at 3.5 s.
class TimelineBarsTest : public testing::EditedRecordingTest<TimelineBarsTest> {
  public:
    static testing::RecordingSpec recordingSpec() {
        testing::RecordingSpec spec = EditedRecordingTest::recordingSpec();
        spec.capture.audio = {vm::testing::ToneSpec(330, 0.4f, 2, 48000, 0)};
        spec.capture.audio[0].duration = 3.5;
        spec.clicks = 4;
        return spec;
    }

  protected:
    std::unique_ptr<EditorModel> makeModel(Preferences& preferences) override {
        return std::make_unique<EditorModel>(preferences, [](EditorModel& m) {
            return std::make_unique<NarrationController>(m.edits(), m.preview(), m.exporter(),
                                                         m.notice());
        });
    }
    void makeWidgets() override {
        host_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host_.get());
        column->setContentsMargins(18, 14, 18, 14);
        column->setSpacing(12);
        clips_ = new ClipBar(model_->edits(), model_->preview(), model_->audio());
        audio_ = new AudioBar(model_->audio(), model_->edits(), model_->preview(),
                              qobject_cast<NarrationController*>(model_->voice()));
        column->addWidget(clips_);
        column->addWidget(audio_);
        column->addStretch(1);
        host_->resize(760, 200);
        host_->show();
    }
    bool loaded() override {
        return EditedRecordingTest::loaded() && !model_->preview().filmstrip().empty() &&
               model_->audio().audioState().kind == AudioTrackState::Kind::ready;
    }

    ClipBar* clips_ = nullptr;
    AudioBar* audio_ = nullptr;
};

TEST_F(TimelineBarsTest, ATrimOnTheClipBarIsOneUndoStepAndIsSaved) {
    EXPECT_FALSE(clips_->speedButton()->isVisible());
    EXPECT_FALSE(clips_->deleteButton()->isEnabled());
    // A delete that cannot be pressed is drawn as disabled, not in its bright red.
    EXPECT_EQ(clips_->deleteButton()->palette().color(QPalette::Disabled, QPalette::ButtonText),
              host_->palette().color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_EQ(clips_->autoButton()->toolTip(), "Automatically cut out idle pauses");
    EXPECT_TRUE(audio_->removeSilenceButton()->isEnabled());
    EXPECT_EQ(audio_->removeSilenceButton()->toolTip(), "Cut the quiet gaps out of the timeline");

    ClipsTimelineView* row = clips_->row();
    const std::vector<KeptRange> before = model_->edits().keptRanges();
    ASSERT_EQ(before.size(), 1u);
    model_->edits().setSelectedClipID(before[0].id);
    EXPECT_TRUE(clips_->speedButton()->isVisible());
    EXPECT_EQ(clips_->speedButton()->text(), "1×");
    int end = row->width();
    vm::testing::horizontalDrag(*row, {end - 2, 20}, {end - 20, end - 60, end - 100});
    ASSERT_EQ(model_->edits().keptRanges().size(), 1u);
    double trimmedEnd = model_->edits().keptRanges()[0].end;
    EXPECT_LT(trimmedEnd, before[0].end - 0.5);
    model_->waitForSaves();
    Result<std::optional<EditDocument>> saved = readEditDocument(folder());
    ASSERT_TRUE(saved.ok());
    ASSERT_TRUE(saved.value().has_value());
    ASSERT_TRUE(saved.value()->keptRanges.has_value());
    EXPECT_DOUBLE_EQ(saved.value()->keptRanges->at(0).end, trimmedEnd);
    model_->edits().undo();
    EXPECT_EQ(model_->edits().keptRanges(), before);
    EXPECT_FALSE(model_->edits().canUndo());

    // A speed from the clip's context menu selects it and shows the clamped speed.
    QMenu menu;
    clips_->fillClipMenu(menu, before[0].id);
    QAction* speeds = menu.actions().at(1);
    ASSERT_EQ(speeds->text(), "Speed");
    speeds->menu()->actions().at(5)->trigger();
    EXPECT_EQ(model_->edits().selectedClipID(), before[0].id);
    EXPECT_EQ(clips_->speedButton()->text(), "4×");
}

TEST_F(TimelineBarsTest, TheSilencePanelOpensOverTheAudioBarAndApplies) {
    openSilencePanel(model_->audio());
    ASSERT_TRUE(model_->audio().showSilencePanel());
    ASSERT_TRUE(runEventsUntil([&] { return audio_->popover()->isVisible(); }));
    ASSERT_TRUE(model_->audio().silencePlan().has_value());
    EXPECT_FALSE(model_->audio().silencePreviewCuts().empty());
    EXPECT_TRUE(audio_->panel()->applyButton()->isEnabled());
    audio_->panel()->cancelButton()->click();
    EXPECT_FALSE(model_->audio().showSilencePanel());
    EXPECT_FALSE(audio_->popover()->isVisible());
    EXPECT_FALSE(model_->edits().canUndo());

    openSilencePanel(model_->audio());
    // A click outside dismisses it and tells the model.
    audio_->popover()->hide();
    EXPECT_FALSE(model_->audio().showSilencePanel());
    openSilencePanel(model_->audio());
    audio_->panel()->applyButton()->click();
    EXPECT_FALSE(model_->audio().showSilencePanel());
    EXPECT_TRUE(model_->edits().canUndo());
    EXPECT_LT(model_->edits().keptRanges().back().end, 5);
}

TEST_F(TimelineBarsTest, Screenshots) {
    // Two clips with a cut between them, the second at 2×; a narration span over the first
    // that lowers the recording to a quarter; the Remove Silence plan pending.
    std::vector<KeptRange> clips = {{Uuid::random(), 0, 2.6, {}}, {Uuid::random(), 3.0, 6.0, 2.0}};
    model_->edits().editClips(clips);
    ComposeSettings settings = model_->edits().settings();
    VoiceoverSegment voice;
    voice.id = Uuid::random();
    voice.start = 0.6;
    voice.end = 1.8;
    voice.originalVolume = 0.25;
    settings.voiceovers = {voice};
    model_->edits().editSettings([&](ComposeSettings& s) { s = settings; });
    model_->edits().setSelectedClipID(clips[1].id);
    model_->audio().recomputeSilencePlan();
    model_->audio().setShowSilencePanel(true);
    ASSERT_TRUE(runEventsUntil([&] { return !model_->preview().isPreparingPreview(); }));
    model_->preview().seek(1.2, true);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = appearancePalette(dark);
        host_->setPalette(palette);
        audio_->popover()->setPalette(palette);
        testing::runEventsFor(0.2);
        QImage rows = host_->grab().toImage();
        QImage panel = audio_->popover()->grab().toImage();
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            rows.save(
                QDir(folder).filePath(dark ? "timeline-rows-dark.png" : "timeline-rows-light.png"));
            panel.save(
                QDir(folder).filePath(dark ? "silence-panel-dark.png" : "silence-panel-light.png"));
        }
        // The pending cut over the end of the second clip is drawn in cut red.
        AudioTimelineView* row = audio_->row();
        QPoint inCut = row->mapTo(host_.get(), QPoint(row->width() - 6, row->height() / 2 + 12));
        QColor cut = rows.pixelColor(inCut * rows.devicePixelRatio());
        EXPECT_GT(cut.redF(), cut.greenF() + 0.1);
    }
}

}  // namespace
}  // namespace vm
