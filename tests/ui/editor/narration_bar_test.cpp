// The narration bar and lane in the editor window over a real model, a recording made at
// test time and real take files: moving and trimming a take with real press-move-release
// gestures (one undo step each, saved once at the release), the Original Audio menu
// (whose level the preview's composition follows), the volume slider, a mute section and
// delete; then screenshots of the lane with several takes and of the recording overlay
// with its level meter during a real take from the sound server's default source, light
// and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVariantAnimation>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "editor/model_harness.h"
#include "editor/narration_controller.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/temp_dir.h"
#include "media/movie_writer.h"
#include "media/player/player.h"
#include "media/player/video_compositing.h"
#include "models/edit_document.h"
#include "services/thumbnail_store.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "support/picture_difference.h"
#include "support/pulse_sources.h"
#include "support/widget_app.h"
#include "support/widget_gestures.h"
#include "ui/editor/editor_view.h"
#include "ui/editor/narration/voiceover_recording_overlay.h"
#include "ui/editor/narration/voiceover_timeline_view.h"
#include "ui/editor/narration/voiceover_track_bar.h"
#include "ui/editor/stage/editor_stage_column.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/player_view.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using testing::ensureWidgetApplication;
using testing::findAction;
using testing::runEventsFor;
using testing::runEventsUntil;

// A take of `seconds`: a 220 Hz voice in syllables, loud and soft, so its waveform shows.
void writeTake(const fs::path& path, double seconds) {
    fs::create_directories(path.parent_path());
    media::MovieWriterSettings settings;
    settings.container = media::Container::m4a;
    settings.audio.push_back({48000, 1, 128000});
    auto writer = media::MovieWriter::create(path, settings);
    ASSERT_TRUE(writer);
    std::vector<float> samples(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = double(i) / 48000;
        double syllable = std::pow(std::abs(std::sin(M_PI * 2.3 * t)), 1.5);
        double phrase = 0.35 + 0.65 * std::abs(std::sin(M_PI * 0.37 * t + 0.4));
        samples[i] = float(0.7 * syllable * phrase * std::sin(2 * M_PI * 220 * t));
    }
    ASSERT_TRUE(writer->writeAudio(0, samples.data(), int64_t(samples.size())));
    ASSERT_TRUE(writer->finish());
}

VoiceoverSegment takeSegment(const std::string& name, double start, double end, double offset,
                             double fileDuration) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.file = "voiceover/" + name;
    s.fileOffset = offset;
    s.fileDuration = fileDuration;
    return s;
}

VoiceoverSegment muteSegment(double start, double end, double originalVolume) {
    VoiceoverSegment s;
    s.id = Uuid::random();
    s.start = start;
    s.end = end;
    s.originalVolume = originalVolume;
    return s;
}

class NarrationBarTest : public testing::RecordingFolderTest<NarrationBarTest> {
  public:
    static testing::RecordingSpec recordingSpec() {
        testing::RecordingSpec spec;
        spec.capture.width = 1280;
        spec.capture.height = 800;
        spec.capture.duration = 8;
        spec.clicks = 4;
        return spec;
    }
    static void completeRecording(const fs::path& folder) {
        writeTake(folder / "voiceover" / "take-a.m4a", 4);
        writeTake(folder / "voiceover" / "take-b.m4a", 3);
    }

  protected:
    void SetUp() override {
        RecordingFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        preferences_->remove(EditorView::kPlayerFloorFractionKey);
        model_ = std::make_unique<EditorModel>(*preferences_, [](EditorModel& model) {
            return std::make_unique<NarrationController>(model.edits(), model.preview(),
                                                         model.exporter(), model.notice());
        });
        view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
        view_->resize(1280, 860);
        view_->show();
        view_->setEditingSession(RecordingSession{folder()});
        ASSERT_TRUE(runEventsUntil([&] {
            return !model().preview().isPreparingPreview() &&
                   model().preview().outputDuration() > 0 &&
                   model().preview().player().currentItem() != nullptr;
        }));
        bar_ = view_->findChild<VoiceoverTrackBar*>();
        ASSERT_NE(bar_, nullptr);
        lane_ = bar_->lane();
    }
    void TearDown() override {
        if (view_)
            model().waitForSaves();
        view_.reset();
        model_.reset();
        runEventsFor(0.05);
    }

    EditorModel& model() { return view_->model(); }
    NarrationController& narration() {
        return *qobject_cast<NarrationController*>(model().voice());
    }

    // Puts `segments` into the edit (saved) and waits for the takes' envelopes.
    void place(const std::vector<VoiceoverSegment>& segments) {
        model().edits().editSettings(
            [&](ComposeSettings& settings) { settings.voiceovers = segments; });
        narration().refreshTakes(segments);
        ASSERT_TRUE(runEventsUntil([&] {
            for (const VoiceoverSegment& s : segments) {
                if (s.file && !narration().missingFiles().contains(*s.file) &&
                    !narration().envelopes().contains(*s.file))
                    return false;
            }
            return true;
        }));
    }
    std::vector<VoiceoverSegment> onDisk() {
        model().waitForSaves();
        Result<std::optional<EditDocument>> doc = readEditDocument(folder());
        if (!doc.ok() || !doc.value())
            return {};
        return doc.value()->voiceovers.value_or(std::vector<VoiceoverSegment>{});
    }
    VoiceoverLaneGeometry::Pill pillOf(const Uuid& id) {
        const auto& segments = lane_->segments();
        for (size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].id == id)
                return *lane_->geometry().pill(i);
        }
        ADD_FAILURE() << "no pill";
        return {};
    }
    void moveMouse(int x, int y) {
        QPoint at(x, y);
        QMouseEvent move(QEvent::MouseMove, at, lane_->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(lane_, &move);
    }
    // The level of the recording's own audio at output second `t` in the preview's mix.
    std::optional<float> originalLevelAt(double t) {
        const auto& item = model().preview().player().currentItem();
        if (!item || !item->audioMix)
            return std::nullopt;
        media::Ticks at = media::ticksFromSeconds(t);
        for (const media::CompositionTrack& track : item->composition.tracks()) {
            const media::CompositionSegment* segment = track.segmentAt(at);
            if (track.kind != media::TrackKind::audio || !segment || !segment->source ||
                segment->source->file.parent_path() != folder())
                continue;
            const media::AudioMixInput* input = item->audioMix->input(track.trackID);
            return input ? input->volumeAt(at) : 1.0f;
        }
        return std::nullopt;
    }

    std::unique_ptr<EditorModel> model_;
    ThumbnailStore thumbnails_;
    std::unique_ptr<EditorView> view_;
    VoiceoverTrackBar* bar_ = nullptr;
    VoiceoverTimelineView* lane_ = nullptr;
};

TEST_F(NarrationBarTest, MovingAndTrimmingATakeIsOneUndoStepAndOneSaveEach) {
    const VoiceoverSegment take = takeSegment("take-a.m4a", 1.0, 3.5, 0.5, 4.0);
    place({take});
    model().preview().seek(7.5, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 7.5; }));
    const double pointsPerSecond = lane_->width() / model().preview().outputDuration();
    const size_t steps = model().edits().undoCount();

    // Move: press in the middle, drag 60 points; nothing is saved until the release.
    VoiceoverLaneGeometry::Pill pill = pillOf(take.id);
    const int y = static_cast<int>(pill.y + pill.height / 2);
    const int middle = static_cast<int>(pill.x + pill.width / 2);
    QTest::mousePress(lane_, Qt::LeftButton, {}, QPoint(middle, y));
    moveMouse(middle + 30, y);
    moveMouse(middle + 60, y);
    EXPECT_EQ(model().edits().selectedVoiceID(), take.id) << "the first real step selects it";
    EXPECT_EQ(model().edits().undoCount(), steps + 1)
        << "the drag's first change takes its undo step";
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_DOUBLE_EQ(onDisk()[0].start, 1.0) << "not saved while dragging";
    QTest::mouseRelease(lane_, Qt::LeftButton, {}, QPoint(middle + 60, y));
    const double moved = 1.0 + 60 / pointsPerSecond;
    ASSERT_EQ(model().edits().settings().voiceovers.size(), 1u);
    EXPECT_NEAR(model().edits().settings().voiceovers[0].start, moved, 1e-6);
    EXPECT_NEAR(model().edits().settings().voiceovers[0].end, moved + 2.5, 1e-6);
    EXPECT_NEAR(onDisk()[0].start, moved, 1e-6) << "saved at the release";
    EXPECT_EQ(model().edits().undoCount(), steps + 1);

    // Trim the end 50 points in, then the start 40 points in: the audio stays in place.
    pill = pillOf(take.id);
    testing::horizontalDrag(
        *lane_, QPoint(static_cast<int>(pill.right()) - 2, y),
        {static_cast<int>(pill.right()) - 30, static_cast<int>(pill.right()) - 52});
    EXPECT_NEAR(model().edits().settings().voiceovers[0].end, moved + 2.5 - 50 / pointsPerSecond,
                1e-6);
    EXPECT_EQ(model().edits().undoCount(), steps + 2);
    EXPECT_NEAR(onDisk()[0].end, model().edits().settings().voiceovers[0].end, 1e-9);
    pill = pillOf(take.id);
    testing::horizontalDrag(*lane_, QPoint(static_cast<int>(pill.x) + 2, y),
                            {static_cast<int>(pill.x) + 20, static_cast<int>(pill.x) + 42});
    const VoiceoverSegment trimmed = model().edits().settings().voiceovers[0];
    EXPECT_NEAR(trimmed.start, moved + 40 / pointsPerSecond, 1e-6);
    EXPECT_NEAR(trimmed.fileOffset, 0.5 + 40 / pointsPerSecond, 1e-6);
    EXPECT_NEAR(trimmed.start - trimmed.fileOffset, moved - 0.5, 1e-9);
    EXPECT_EQ(model().edits().undoCount(), steps + 3);
    EXPECT_EQ(onDisk()[0], trimmed);

    // A click changes only the selection and the playhead: no undo step, no save.
    model().edits().setSelectedVoiceID(std::nullopt);
    model().waitForSaves();
    const auto written = fs::last_write_time(folder() / "edit.json");
    pill = pillOf(take.id);
    testing::horizontalDrag(*lane_, QPoint(static_cast<int>(pill.x + pill.width / 2), y),
                            {static_cast<int>(pill.x + pill.width / 2) + 2});
    EXPECT_EQ(model().edits().selectedVoiceID(), take.id);
    EXPECT_NEAR(model().preview().currentTime(), (pill.x + pill.width / 2 + 2) / pointsPerSecond,
                0.02);
    EXPECT_EQ(model().edits().undoCount(), steps + 3);
    model().waitForSaves();
    EXPECT_EQ(fs::last_write_time(folder() / "edit.json"), written);

    for (int i = 0; i < 3; ++i)
        model().edits().undo();
    EXPECT_EQ(model().edits().settings().voiceovers[0], take);
}

// A second lane eases the lane's height from 40 to 63 points; the first lane's pill
// shrinks from 32 to 26 points with it instead of jumping.
TEST_F(NarrationBarTest, PillsMoveWithTheLaneHeightAsItEases) {
    const VoiceoverSegment a = takeSegment("take-a.m4a", 0.4, 3.6, 0.2, 4.0);
    place({a});
    ASSERT_TRUE(runEventsUntil([&] { return lane_->height() == 40; }));
    const VoiceoverLaneGeometry::Pill alone = pillOf(a.id);
    EXPECT_EQ(alone.height, 32);

    const VoiceoverSegment b = takeSegment("take-b.m4a", 2.6, 5.4, 0, 3.0);
    model().edits().editSettings([&](ComposeSettings& settings) { settings.voiceovers = {a, b}; });
    auto* growth = lane_->findChild<QVariantAnimation*>("laneGrowth");
    ASSERT_NE(growth, nullptr);
    ASSERT_EQ(growth->state(), QAbstractAnimation::Running);
    growth->pause();
    growth->setCurrentTime(60);
    const VoiceoverLaneGeometry::Pill target = pillOf(a.id);
    EXPECT_EQ(target.height, 26);
    const double t = growth->easingCurve().valueForProgress(60.0 / growth->duration());
    const std::optional<VoiceoverLaneGeometry::Pill> drawn = lane_->drawnPill(0);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_NEAR(drawn->height, alone.height + (target.height - alone.height) * t, 1e-9);
    EXPECT_GT(drawn->height, target.height + 2);
    EXPECT_GT(lane_->height(), 40);
    EXPECT_LT(lane_->height(), 63);
    // Drawn there: below the pill's final bottom edge the take green still shows.
    const QImage shot = lane_->grab().toImage();
    const QPoint below(static_cast<int>(target.x + 20),
                       static_cast<int>(target.y + target.height + 1));
    ASSERT_LT(below.y() + 1, drawn->y + drawn->height);
    const QColor c = shot.pixelColor(below * shot.devicePixelRatio());
    EXPECT_GT(c.greenF(), c.redF() + 0.2);

    growth->resume();
    ASSERT_TRUE(runEventsUntil([&] { return growth->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(lane_->height(), 63);
    EXPECT_EQ(lane_->drawnPill(0)->height, target.height);
    EXPECT_EQ(lane_->drawnPill(0)->y, target.y);
}

TEST_F(NarrationBarTest, OriginalAudioVolumeMuteAndDelete) {
    const VoiceoverSegment take = takeSegment("take-a.m4a", 2.0, 4.5, 0, 4.0);
    place({take});
    model().edits().setSelectedVoiceID(take.id);
    ASSERT_TRUE(bar_->volumeSlider()->isVisible());
    EXPECT_EQ(bar_->recordButton()->text(), "Re-record");
    EXPECT_EQ(bar_->originalAudioButton()->text(), "Original: Muted");
    ASSERT_TRUE(runEventsUntil([&] { return !model().preview().isPreparingPreview(); }));
    ASSERT_TRUE(originalLevelAt(3.0).has_value());
    EXPECT_FLOAT_EQ(*originalLevelAt(3.0), 0) << "a take replaces the original audio";
    EXPECT_FLOAT_EQ(*originalLevelAt(6.5), 1);

    // Lowered from the pill's context menu: saved, one undo step, and the preview's mix
    // plays the recording at a quarter under the take.
    const size_t steps = model().edits().undoCount();
    QMenu menu;
    VoiceoverLaneGeometry::Pill pill = pillOf(take.id);
    ASSERT_TRUE(lane_->fillMenuAt(menu, QPointF(pill.x + 20, pill.y + 10)));
    QStringList items;
    for (QAction* action : menu.actions())
        items << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(items, QStringList({"Re-record", "Original Audio", "—", "Delete Voiceover"}));
    QAction* lowered = findAction(*findAction(menu, "Original Audio")->menu(), "Lowered");
    ASSERT_NE(lowered, nullptr);
    lowered->trigger();
    EXPECT_EQ(model().edits().undoCount(), steps + 1);
    EXPECT_DOUBLE_EQ(onDisk().at(0).originalVolume, 0.25);
    EXPECT_EQ(bar_->originalAudioButton()->text(), "Original: Lowered");
    ASSERT_TRUE(runEventsUntil([&] {
        return !model().preview().isPreparingPreview() && originalLevelAt(3.0) &&
               std::abs(*originalLevelAt(3.0) - 0.25f) < 1e-4;
    }));
    EXPECT_FLOAT_EQ(*originalLevelAt(6.5), 1) << "only under the take";
    EXPECT_EQ(lane_->toolTipAt(QPointF(pill.x + 20, pill.y + 10)),
              QString::fromUtf8("Voiceover — mixed over the original audio (25%)"));

    // The volume slider: one drag is one undo step and one save.
    QSlider* slider = bar_->volumeSlider();
    EXPECT_EQ(slider->value(), 100);
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.orientation = Qt::Horizontal;
    QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                   QStyle::SC_SliderHandle, slider);
    QPoint grab = handle.center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grab);
    for (int dx : {4, 8, 12, 16}) {
        QMouseEvent move(QEvent::MouseMove, grab + QPoint(dx, 0),
                         slider->mapToGlobal(grab + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(slider, &move);
    }
    EXPECT_DOUBLE_EQ(onDisk().at(0).volume, 1) << "not saved while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grab + QPoint(16, 0));
    const double volume = model().edits().settings().voiceovers.at(0).volume;
    EXPECT_GT(volume, 1.2);
    EXPECT_LE(volume, 2);
    EXPECT_EQ(model().edits().undoCount(), steps + 2);
    EXPECT_DOUBLE_EQ(onDisk().at(0).volume, volume);

    // A mute section at the playhead from the Add menu: selected, "Record Here", no slider.
    model().preview().seek(6.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 6.0; }));
    QAction* muteItem = findAction(*bar_->addButton()->menu(), "Mute a Section");
    ASSERT_NE(muteItem, nullptr);
    muteItem->trigger();
    ASSERT_EQ(model().edits().settings().voiceovers.size(), 2u);
    const VoiceoverSegment muted = model().edits().settings().voiceovers.back();
    EXPECT_FALSE(muted.file.has_value());
    EXPECT_EQ(model().edits().selectedVoiceID(), muted.id);
    EXPECT_EQ(bar_->recordButton()->text(), "Record Here");
    EXPECT_EQ(bar_->recordButton()->toolTip(), "Record new narration over exactly this section");
    EXPECT_FALSE(bar_->volumeSlider()->isVisible());
    EXPECT_FALSE(bar_->originalAudioButton()->isVisible());
    EXPECT_EQ(onDisk().size(), 2u);
    QMenu muteMenu;
    bar_->fillMenu(muteMenu, muted.id);
    items.clear();
    for (QAction* action : muteMenu.actions())
        items << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(items, QStringList({"Record Here", "—", "Unmute"}));

    // Delete: gone from the edit and the file, the original audio back; undo restores it.
    bar_->deleteButton()->click();
    EXPECT_EQ(model().edits().settings().voiceovers.size(), 1u);
    EXPECT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(bar_->recordButton()->text(), "Record Voiceover");
    EXPECT_FALSE(bar_->deleteButton()->isVisible());
    model().edits().undo();
    EXPECT_EQ(model().edits().settings().voiceovers.size(), 2u);
}

TEST_F(NarrationBarTest, ImportPlacesTheChosenFileAtThePlayhead) {
    const fs::path chosen = root() / "chosen" / "intro.m4a";
    writeTake(chosen, 1.5);
    int asked = 0;
    bar_->setImportChooser([&]() -> std::optional<fs::path> {
        ++asked;
        return asked == 1 ? std::optional<fs::path>() : std::optional<fs::path>(chosen);
    });
    model().preview().seek(2.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 2.0; }));
    QAction* import =
        findAction(*bar_->addButton()->menu(), QString::fromUtf8("Import Audio File…"));
    ASSERT_NE(import, nullptr);
    import->trigger();  // the panel was dismissed: nothing happens
    runEventsFor(0.2);
    EXPECT_TRUE(model().edits().settings().voiceovers.empty());
    import->trigger();
    ASSERT_TRUE(runEventsUntil([&] { return !model().edits().settings().voiceovers.empty(); }));
    const VoiceoverSegment placed = model().edits().settings().voiceovers[0];
    EXPECT_NEAR(placed.start, 2.0, 0.02);
    EXPECT_NEAR(placed.end, 3.5, 0.05);
    ASSERT_TRUE(placed.file.has_value());
    EXPECT_TRUE(fs::exists(folder() / *placed.file));
    EXPECT_EQ(model().edits().selectedVoiceID(), placed.id);
    EXPECT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(bar_->recordButton()->text(), "Re-record");
}

TEST_F(NarrationBarTest, ATakeEndsADragAndEscapeCancelsItKeepingTheWaveforms) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    const VoiceoverSegment take = takeSegment("take-a.m4a", 2.0, 4.5, 0, 4.0);
    place({take});
    model().edits().setSelectedVoiceID(std::nullopt);
    model().preview().seek(5.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 5.0; }));
    auto* overlay = view_->findChild<VoiceoverRecordingOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->contentRect().isEmpty()) << "idle without a notice draws nothing";
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A take that starts while a pill is dragged keeps it where the drag left it, saved
    // once; the rest of the press changes nothing.
    const size_t steps = model().edits().undoCount();
    const VoiceoverLaneGeometry::Pill pill = pillOf(take.id);
    const QPoint from(static_cast<int>(pill.x + pill.width / 2),
                      static_cast<int>(pill.y + pill.height / 2));
    QTest::mousePress(lane_, Qt::LeftButton, {}, from);
    moveMouse(from.x() + 40, from.y());
    const VoiceoverSegment dragged = model().edits().settings().voiceovers.at(0);
    EXPECT_GT(dragged.start, take.start + 0.2);
    narration().startRecording();
    ASSERT_TRUE(runEventsUntil([&] { return !narration().phase().isIdle(); }));
    EXPECT_FALSE(lane_->isInteractive());
    EXPECT_EQ(onDisk(), std::vector<VoiceoverSegment>{dragged});
    moveMouse(from.x() + 120, from.y());
    QTest::mouseRelease(lane_, Qt::LeftButton, {}, QPoint(from.x() + 120, from.y()));
    EXPECT_EQ(model().edits().settings().voiceovers.at(0), dragged);
    EXPECT_EQ(model().edits().undoCount(), steps + 1);
    EXPECT_FALSE(overlay->contentRect().isEmpty());
    QWidget* preview = view_->stageColumn()->stage()->playerView();
    preview->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : preview,
                            &escape);
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isIdle(); }));
    EXPECT_EQ(narration().notice(), std::optional<QString>("Voiceover cancelled"));
    EXPECT_TRUE(narration().envelopes().contains(*take.file));
    EXPECT_EQ(model().edits().settings().voiceovers, std::vector<VoiceoverSegment>{dragged});
    // The notice fades in at the bottom of the preview, 16 points above its edge.
    ASSERT_TRUE(runEventsUntil([&] { return overlay->noticeOpacity() == 1; }));
    EXPECT_NEAR(overlay->contentRect().bottom(), overlay->height() - 16, 0.5);
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        view_->stageColumn()->stage()->grab().toImage().save(
            QDir(folder).filePath("narration-notice-light.png"));
    }
    // It goes again by itself, fading out.
    ASSERT_TRUE(runEventsUntil([&] { return overlay->noticeOpacity() == 0; }, 10));
    EXPECT_TRUE(overlay->contentRect().isEmpty());
}

// Escape with Ctrl, Alt or Super held during a take cancels it as plain Escape does: the
// notice says so and the takes keep their waveforms.
TEST_F(NarrationBarTest, EscapeWithAModifierCancelsATakeWithItsNotice) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    const VoiceoverSegment take = takeSegment("take-a.m4a", 2.0, 4.5, 0, 4.0);
    place({take});
    model().edits().setSelectedVoiceID(std::nullopt);
    const std::pair<const char*, Qt::KeyboardModifier> modifiers[] = {
        {"ctrl", Qt::ControlModifier}, {"alt", Qt::AltModifier}, {"super", Qt::MetaModifier}};
    for (const auto& [name, modifier] : modifiers) {
        SCOPED_TRACE(name);
        model().preview().seek(5.0, true);
        ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 5.0; }));
        narration().startRecording();
        ASSERT_TRUE(runEventsUntil([&] { return !narration().phase().isIdle(); }));
        QWidget* preview = view_->stageColumn()->stage()->playerView();
        preview->setFocus();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, modifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : preview,
                                &escape);
        ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isIdle(); }));
        EXPECT_EQ(narration().notice(), std::optional<QString>("Voiceover cancelled"));
        EXPECT_TRUE(narration().envelopes().contains(*take.file));
        EXPECT_EQ(model().edits().settings().voiceovers, std::vector<VoiceoverSegment>{take});
    }
}

// Going back to the library drops a take in progress without a word; opening the same
// recording again shows its takes with their waveforms, and Remove Silence plans the same
// cuts as before leaving.
TEST_F(NarrationBarTest, TheLibraryAndBackKeepsTheTakesWaveformsAndTheSilencePlan) {
    const VoiceoverSegment take = takeSegment("take-b.m4a", 1.0, 3.5, 0, 3.0);
    place({take});
    ASSERT_TRUE(runEventsUntil(
        [&] { return model().audio().audioState().kind != AudioTrackState::Kind::analyzing; }, 30));
    model().audio().setShowSilencePanel(true);
    model().audio().recomputeSilencePlan();
    ASSERT_TRUE(model().audio().silencePlan());
    const SilencePlan plan = *model().audio().silencePlan();
    const AudioEnvelope envelope = narration().envelopes().at(*take.file);
    if (testing::soundServerConfigured()) {
        model().preview().seek(5.0, true);
        narration().startRecording();
        ASSERT_TRUE(runEventsUntil([&] { return !narration().phase().isIdle(); }));
    }

    view_->setEditingSession(std::nullopt);
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isIdle(); }));
    EXPECT_FALSE(narration().notice());
    EXPECT_EQ(model().edits().settings().voiceovers, std::vector<VoiceoverSegment>{take});

    view_->setEditingSession(RecordingSession{folder()});
    ASSERT_TRUE(runEventsUntil([&] { return narration().envelopes().contains(*take.file); }));
    EXPECT_EQ(narration().envelopes().at(*take.file), envelope);
    EXPECT_TRUE(narration().missingFiles().empty());
    model().audio().setShowSilencePanel(true);
    model().audio().recomputeSilencePlan();
    ASSERT_TRUE(model().audio().silencePlan());
    // The kept clips get fresh identities each time the plan is made; their times count.
    const SilencePlan& again = *model().audio().silencePlan();
    EXPECT_EQ(again.cuts, plan.cuts);
    ASSERT_EQ(again.keep.size(), plan.keep.size());
    for (std::size_t i = 0; i < plan.keep.size(); ++i) {
        EXPECT_EQ(again.keep[i].start, plan.keep[i].start);
        EXPECT_EQ(again.keep[i].end, plan.keep[i].end);
    }
    EXPECT_EQ(again.resultDuration, plan.resultDuration);
}

// A click on a silent microphone during a take: the recording pill's meter slides from
// silence to the click's level over 0.08 s; halfway, the value and the drawn fill lie
// halfway between.
TEST_F(NarrationBarTest, TheRecordingPillsMeterSlidesToANewLevel) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    testing::TempDir scratch;
    const fs::path fifo = scratch / "microphone";
    testing::LoadedModule module(testing::pipeSourceModule("vellomark_overlay_mic", fifo));
    ASSERT_TRUE(module.loaded());
    testing::DefaultInput input("vellomark_overlay_mic");
    std::optional<testing::ClickFeeder> feeder;
    model().preview().seek(1.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 1.0; }));
    auto* overlay = view_->findChild<VoiceoverRecordingOverlay*>();
    ASSERT_NE(overlay, nullptr);
    struct Slide {
        double from = 0, to = 0, shown = 0, drawnWidth = 0;
    };
    std::optional<Slide> slide;
    QObject::connect(&narration(), &NarrationController::changed, lane_, [&] {
        auto* animation = overlay->findChild<QVariantAnimation*>("levelSlide");
        if (slide || !narration().phase().isRecording() || !animation ||
            animation->state() != QAbstractAnimation::Running ||
            animation->endValue().toDouble() < animation->startValue().toDouble() + 0.3)
            return;
        slide = Slide{animation->startValue().toDouble(), animation->endValue().toDouble()};
        animation->pause();
        animation->setCurrentTime(40);
        slide->shown = overlay->shownLevel();
        const QRectF meter = overlay->meterRect();
        QWidget* stage = view_->stageColumn()->stage();
        const QImage shot = stage->grab().toImage();
        const QColor fill = VoiceLevelMeter::fillColor(slide->to);
        const int y = overlay->mapTo(stage, meter.center().toPoint()).y();
        for (int x = static_cast<int>(meter.left()); x < meter.right(); ++x) {
            const QPoint at(overlay->mapTo(stage, QPoint(x, 0)).x(), y);
            const QColor c = shot.pixelColor(at * shot.devicePixelRatio());
            if (testing::channelDifferenceSum(c, fill) < 60)
                slide->drawnWidth += 1;
        }
        animation->resume();
    });
    narration().startRecording();
    ASSERT_TRUE(runEventsUntil(
        [&] { return narration().phase().kind == VoiceoverPhase::Kind::countdown; }));
    feeder.emplace(fifo);
    ASSERT_TRUE(feeder->ok());
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isRecording(); }, 30));
    ASSERT_TRUE(runEventsUntil([&] { return !overlay->meterRect().isEmpty(); }));
    runEventsFor(0.3);
    feeder->click();
    ASSERT_TRUE(runEventsUntil([&] { return slide.has_value(); }, 10))
        << "the click reaches the meter";
    EXPECT_NEAR(slide->shown, (slide->from + slide->to) / 2, 1e-6);
    EXPECT_NEAR(slide->drawnWidth, VoiceLevelMeter::fillWidth(slide->shown, 54), 2);
    EXPECT_LT(slide->drawnWidth, VoiceLevelMeter::fillWidth(slide->to, 54) - 6)
        << "not drawn at the new level at once";
    narration().cancelRecording();
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isIdle(); }, 30));
    feeder.reset();
}

// A take that cannot open a microphone (none present, or no sound server to ask) ends at
// once with the microphone alert and its two buttons, not a passing notice; Cancel leaves
// the editor as it was: no take, no undo step, no file, nothing locked.
TEST_F(NarrationBarTest, AMicrophoneThatCannotOpenShowsTheAlertAndCancelChangesNothing) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    const VoiceoverSegment take = takeSegment("take-a.m4a", 2.0, 4.5, 0, 4.0);
    place({take});
    model().edits().setSelectedVoiceID(std::nullopt);
    model().preview().seek(5.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 5.0; }));
    const auto voiceoverFiles = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder() / "voiceover"))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> filesBefore = voiceoverFiles();
    const std::vector<VoiceoverSegment> onDiskBefore = onDisk();

    struct Case {
        const char* name;
        const char* defaultSource;  // the input the server names, or none to keep it
        const char* soundServer;    // where the application looks for the server, or none
        const char* text;
        const char* informativeText;
    };
    const Case cases[] = {
        // The server names an output's monitor as its input when no microphone is there.
        {"no microphone", "vellomark_null.monitor", nullptr, "No microphone is connected.",
         "Connect a microphone and choose it as the input in your desktop’s sound settings, "
         "then try again."},
        // Nothing listens where the application looks for the server: the cause a user
        // can act on, never a privacy setting Linux does not have.
        {"no sound server", nullptr, "unix:/nonexistent/vellomark-no-server",
         "The sound server isn’t available",
         "Vellomark records a voiceover through the desktop’s sound server, which is not "
         "running or refused the microphone. Start the sound server (PipeWire or PulseAudio) "
         "or check your desktop’s sound settings, then try again."},
    };
    const char* folderEnv = std::getenv("VELLOMARK_SCREENSHOTS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testing::DefaultInput> input;
        if (c.defaultSource)
            input.emplace(c.defaultSource);
        std::optional<testing::EnvironmentOverride> server;
        if (c.soundServer)
            server.emplace("PULSE_SERVER", c.soundServer);
        const size_t steps = model().edits().undoCount();
        QTest::mouseClick(bar_->recordButton(), Qt::LeftButton);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(runEventsUntil(
            [&] {
                alert = view_->findChild<QMessageBox*>("microphoneAlert");
                return alert && alert->isVisible();
            },
            30));
        server.reset();
        input.reset();
        EXPECT_TRUE(narration().phase().isIdle());
        EXPECT_FALSE(narration().notice()) << "the alert, not a notice";
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text().toStdString(), c.text);
        EXPECT_EQ(alert->informativeText().toStdString(), c.informativeText);
        // The title bar's text fits the alert with room for the window's own buttons.
        EXPECT_LT(QFontMetrics(QApplication::font()).horizontalAdvance(alert->windowTitle()),
                  alert->width() / 2);
        QStringList buttons;
        for (QAbstractButton* button : alert->buttons())
            buttons << button->text();
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Cancel", "Open Settings"}));
        ASSERT_NE(alert->defaultButton(), nullptr);
        EXPECT_EQ(alert->defaultButton()->text(), "Open Settings");

        if (folderEnv) {
            QDir().mkpath(folderEnv);
            const QString name = QString(c.name).replace(' ', '-');
            for (const char* theme : {"light", "dark"}) {
                applyAppTheme(theme);
                runEventsFor(0.3);
                alert->grab().save(QDir(folderEnv).filePath(
                    QString("microphone-alert-%1-%2.png").arg(name, theme)));
            }
            applyAppTheme("system");
        }

        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == "Cancel")
                cancel = button;
        }
        ASSERT_NE(cancel, nullptr);
        QPointer<QMessageBox> closing(alert);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(runEventsUntil([&] { return !closing; }));
        EXPECT_EQ(view_->findChild<QMessageBox*>(), nullptr) << "nothing more is shown";
        EXPECT_TRUE(view_->isEditing());
        EXPECT_TRUE(narration().phase().isIdle());
        EXPECT_EQ(model().edits().undoCount(), steps);
        EXPECT_EQ(model().edits().settings().voiceovers, std::vector<VoiceoverSegment>{take});
        EXPECT_EQ(onDisk(), onDiskBefore);
        EXPECT_TRUE(runEventsUntil([&] { return voiceoverFiles() == filesBefore; }))
            << "the take's file is gone";
        EXPECT_TRUE(lane_->isInteractive());
        EXPECT_TRUE(bar_->recordButton()->isVisible());
        EXPECT_TRUE(bar_->recordButton()->isEnabled());
        EXPECT_TRUE(view_->topBar()->exportButton()->isEnabled());
    }
}

// "Open Settings" starts the desktop's sound settings at its inputs; where none is
// installed it says what to do instead.
TEST_F(NarrationBarTest, OpenSettingsOpensTheSoundSettingsOrSaysWhatToDo) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    testing::TempDir programs;
    const fs::path opened = programs.path() / "opened";
    {
        std::ofstream script(programs.path() / "pavucontrol");
        script << "#!/bin/sh\necho \"$@\" > '" << opened.string() << "'\n";
    }
    fs::permissions(programs.path() / "pavucontrol", fs::perms::owner_all);
    const testing::TempDir empty;
    struct Case {
        const char* name;
        fs::path path;  // the only folder searched for programs
        bool installed;
    };
    const Case cases[] = {{"volume control installed", programs.path(), true},
                          {"no settings application", empty.path(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pactl switches the input before the search path loses it.
        testing::DefaultInput input("vellomark_null.monitor");
        testing::EnvironmentOverride search("PATH", c.path.string());
        QTest::mouseClick(bar_->recordButton(), Qt::LeftButton);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(runEventsUntil(
            [&] {
                alert = view_->findChild<QMessageBox*>("microphoneAlert");
                return alert && alert->isVisible();
            },
            30));
        QTest::mouseClick(alert->defaultButton(), Qt::LeftButton);
        if (c.installed) {
            ASSERT_TRUE(runEventsUntil([&] { return fs::exists(opened) && fs::file_size(opened); }))
                << "the volume control started";
            std::ifstream in(opened);
            std::string arguments;
            std::getline(in, arguments);
            EXPECT_EQ(arguments, "--tab=4");
            runEventsFor(0.1);
            EXPECT_EQ(view_->findChild<QMessageBox*>("microphoneHelp"), nullptr);
        } else {
            QMessageBox* help = nullptr;
            ASSERT_TRUE(runEventsUntil([&] {
                help = view_->findChild<QMessageBox*>("microphoneHelp");
                return help && help->isVisible();
            }));
            EXPECT_EQ(help->text(), "Open your desktop’s sound settings");
            EXPECT_TRUE(help->informativeText().contains("sound settings"));
            QPointer<QMessageBox> closing(help);
            QTest::mouseClick(help->button(QMessageBox::Ok), Qt::LeftButton);
            ASSERT_TRUE(runEventsUntil([&] { return !closing; }));
        }
        EXPECT_TRUE(runEventsUntil(
            [&] { return view_->findChild<QMessageBox*>("microphoneAlert") == nullptr; }));
        EXPECT_TRUE(narration().phase().isIdle());
        EXPECT_TRUE(view_->isEditing());
    }
}

TEST_F(NarrationBarTest, LaneAndRecordingOverlayScreenshots) {
    if (!testing::soundServerConfigured())
        GTEST_SKIP() << "no sound server configured";
    // Two takes that overlap (two lanes), one mixed over the original audio; a lowered
    // section; a take whose file has gone; the second take selected.
    VoiceoverSegment a = takeSegment("take-a.m4a", 0.4, 3.6, 0.2, 4.0);
    VoiceoverSegment b = takeSegment("take-b.m4a", 2.6, 5.4, 0, 3.0);
    b.originalVolume = 0.25;
    VoiceoverSegment lowered = muteSegment(5.8, 6.9, 0.5);
    VoiceoverSegment missing = takeSegment("take-gone.m4a", 7.0, 7.9, 0, 1.0);
    place({a, b, lowered, missing});
    ASSERT_TRUE(narration().missingFiles().contains(*missing.file));
    model().edits().setSelectedVoiceID(b.id);
    model().preview().seek(2.1, true);
    ASSERT_TRUE(runEventsUntil([&] { return !model().preview().isPreparingPreview(); }));
    EXPECT_EQ(lane_->geometry().layout().count, 2);
    EXPECT_TRUE(runEventsUntil([&] { return lane_->height() == 63; })) << "grows to two lanes";

    const char* folderEnv = std::getenv("VELLOMARK_SCREENSHOTS");
    auto save = [&](const QImage& image, const QString& name) {
        if (folderEnv) {
            QDir().mkpath(folderEnv);
            image.save(QDir(folderEnv).filePath(name));
        }
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        view_->setPalette(appearancePalette(dark));
        runEventsFor(0.3);
        QImage shot = bar_->grab().toImage();
        save(shot, dark ? "narration-lane-dark.png" : "narration-lane-light.png");
        // The first take's pill is drawn in the take green.
        VoiceoverLaneGeometry::Pill pill = pillOf(a.id);
        QPoint inside =
            lane_->mapTo(bar_, QPoint(static_cast<int>(pill.x + 60), static_cast<int>(pill.y + 3)));
        QColor c = shot.pixelColor(inside * shot.devicePixelRatio());
        EXPECT_GT(c.greenF(), c.redF() + 0.2);
    }

    // A take from the sound server's default source over the open end of the video.
    view_->setPalette(appearancePalette(false));
    model().edits().setSelectedVoiceID(std::nullopt);
    model().preview().seek(1.0, true);
    ASSERT_TRUE(runEventsUntil([&] { return model().preview().currentTime() == 1.0; }));
    std::vector<std::pair<qint64, float>> levels;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&narration(), &NarrationController::changed, lane_, [&] {
        float level = narration().inputLevel();
        if (levels.empty() || levels.back().second != level)
            levels.emplace_back(clock.elapsed(), level);
    });
    narration().startRecording();
    ASSERT_TRUE(runEventsUntil(
        [&] { return narration().phase().kind == VoiceoverPhase::Kind::countdown; }));
    EXPECT_FALSE(lane_->isInteractive());
    EXPECT_TRUE(bar_->cancelButton()->isVisible());
    EXPECT_FALSE(bar_->recordButton()->isVisible());
    QWidget* stage = view_->stageColumn()->stage();
    save(stage->grab().toImage(), "narration-countdown-light.png");
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isRecording(); }, 30));
    ASSERT_TRUE(runEventsUntil([&] {
        return narration().inputLevel() > 0 &&
               model().preview().currentTime() > narration().phase().recordingStart + 1.1;
    }));
    EXPECT_TRUE(bar_->meter()->isVisible());
    EXPECT_TRUE(bar_->finishButton()->isVisible());
    EXPECT_GT(bar_->meter()->level(), 0);
    auto* overlay = view_->findChild<VoiceoverRecordingOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const QRectF pillRect = overlay->contentRect();
    EXPECT_NEAR(pillRect.top(), 12, 0.5);
    EXPECT_NEAR(pillRect.center().x(), overlay->width() / 2.0, 1);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        view_->setPalette(appearancePalette(dark));
        runEventsFor(0.3);
        QImage window = view_->grab().toImage();
        save(window, dark ? "narration-recording-dark.png" : "narration-recording-light.png");
        // The live take is drawn in the recording red on the lane.
        QPoint live =
            lane_->mapTo(view_.get(), QPoint(static_cast<int>(lane_->geometry().x(1.0)) + 3, 10));
        QColor c = window.pixelColor(live * window.devicePixelRatio());
        EXPECT_GT(c.redF(), c.greenF() + 0.3);
    }
    // The meter hears the source at most 20 times a second.
    // (A steady tone may repeat one level, which is not shown again.)
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(levels.size(), 1u);
    EXPECT_LE(static_cast<double>(levels.size()), 20 * (seconds + 0.5) + 2);

    narration().finishRecording();
    ASSERT_TRUE(runEventsUntil([&] { return narration().phase().isIdle(); }, 30));
    EXPECT_TRUE(lane_->isInteractive());
    std::optional<VoiceoverSegment> recorded = model().edits().selectedVoice();
    ASSERT_TRUE(recorded.has_value());
    ASSERT_TRUE(recorded->file.has_value());
    EXPECT_NE(*recorded->file, *a.file);
    EXPECT_NEAR(model().edits().settings().voiceovers.back().start, 1.0, 0.1);
}

}  // namespace
}  // namespace vm
