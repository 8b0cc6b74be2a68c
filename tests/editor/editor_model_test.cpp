#include <gtest/gtest.h>

#include <QSettings>

#include <chrono>
#include <fstream>

#include "base/file_io.h"
#include "editor/editor_model.h"
#include "media/player/player.h"
#include "media/preview_proxy.h"
#include "model_harness.h"
#include "models/activity_log.h"
#include "models/edit_document.h"
#include "models/music_library.h"
#include "render/export_preset.h"
#include "render/frame_composer.h"
#include "render/style_preset.h"
#include "support/special_files.h"
#include "timeline/camera_timeline.h"
#include "timeline/clip_map.h"
#include "timeline/waveform_cache.h"

namespace vm {
namespace {

using testing::ModelHarness;
using testing::runEventsFor;
using testing::runEventsUntil;

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// What the saved edit restores: the settings without the parts that are never saved.
ComposeSettings savedPart(ComposeSettings s) {
    const ComposeSettings defaults = ComposeSettings::newProject();
    s.resolutionCap = defaults.resolutionCap;
    s.zoom.leadIn = defaults.zoom.leadIn;
    s.zoom.holdAfter = defaults.zoom.holdAfter;
    s.zoom.clusterGap = defaults.zoom.clusterGap;
    return s;
}

TEST(EditorModelTest, ARecordingWithoutAnEditOpensAsANewEdit) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("new");
    writeText(r.folderURL / "voiceover" / "take-OLD.m4a", "x");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();

    const EventsFile events = testing::eventsFor(ModelHarness::defaultSpec());
    ComposeSettings expected = ComposeSettings::newProject();
    const auto zooms = CameraTimeline::initialZoomSegments(events, expected.zoom);
    ASSERT_FALSE(zooms.empty());
    ASSERT_EQ(m.settings().zoomSegments.size(), zooms.size());
    for (size_t i = 0; i < zooms.size(); ++i) {
        EXPECT_EQ(m.settings().zoomSegments[i].start, zooms[i].start);
        EXPECT_EQ(m.settings().zoomSegments[i].end, zooms[i].end);
        EXPECT_EQ(m.settings().zoomSegments[i].scale, zooms[i].scale);
    }
    expected.zoomSegments = m.settings().zoomSegments;  // identities are new every time
    EXPECT_EQ(m.settings(), expected);
    ASSERT_EQ(m.keptRanges().size(), 1u);
    EXPECT_EQ(m.keptRanges()[0].start, 0);
    EXPECT_EQ(m.keptRanges()[0].end, 4);
    EXPECT_FALSE(m.keptRanges()[0].speed);
    // Without an edit that was read, no take counts as an orphan (the first save of the
    // edit that placed it may have failed).
    EXPECT_TRUE(std::filesystem::exists(r.folderURL / "voiceover" / "take-OLD.m4a"));
    EXPECT_FALSE(std::filesystem::exists(r.folderURL / "edit.json"));  // opening saves nothing

    EXPECT_NEAR(m.outputDuration(), 4, 0.02);
    EXPECT_FALSE(m.loadError());
    EXPECT_EQ(m.filmstrip().size(), 16u);
    EXPECT_EQ(m.filmstrip()[0].size(), QSize(200, 150));
    EXPECT_EQ(m.audioState().kind, AudioTrackState::Kind::ready);
    ASSERT_TRUE(m.audioEnvelope());
    EXPECT_TRUE(readWaveformCache(r.folderURL));
    EXPECT_EQ(m.silenceOptions().thresholdDB, m.audioEnvelope()->suggestedThresholdDB());
    EXPECT_EQ(h.voice().resets, 1);
    EXPECT_EQ(h.voice().refreshes, 1);
    ASSERT_TRUE(m.previewComposer());
    EXPECT_EQ(m.player().currentItem()->videoComposition->renderWidth,
              m.previewComposer()->canvasW());
}

TEST(EditorModelTest, ADamagedEditOpensAsANewEditAndKeepsItsNarration) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("damaged");
    writeText(r.folderURL / "edit.json", "{not json");
    writeText(r.folderURL / "voiceover" / "take-A.m4a", "x");
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(h.model().keptRanges().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(r.folderURL / "voiceover" / "take-A.m4a"));
    // The first save keeps the damaged file aside.
    h.model().resetTrim();
    h.model().waitForSaves();
    EXPECT_TRUE(std::filesystem::exists(r.folderURL / "edit.json.bak"));
    EXPECT_TRUE(readEditDocument(r.folderURL));
}

TEST(EditorModelTest, AFailedOpenShowsWhyAndNeverWritesTheFolder) {
    ModelHarness h;
    const RecordingSession good = h.makeRecording("good");
    testing::RecordingSpec broken = ModelHarness::defaultSpec();
    broken.events = false;
    const RecordingSession bad = h.makeRecording("bad", broken);
    ASSERT_TRUE(h.loadAndSettle(good));
    h.model().addZoom(1);
    ASSERT_TRUE(h.loadFiles(bad));
    EditorModel& m = h.model();
    EXPECT_EQ(m.loadError(),
              QString("This recording couldn’t be opened — its data may be missing or damaged."));
    EXPECT_EQ(m.audioState().kind, AudioTrackState::Kind::failed);
    EXPECT_FALSE(m.player().currentItem());
    m.addZoom(1);
    m.undo();
    runEventsFor(0.3);
    m.waitForSaves();
    EXPECT_FALSE(std::filesystem::exists(bad.folderURL / "edit.json"));
    EXPECT_FALSE(m.isPreparingPreview());
}

TEST(EditorModelTest, OpeningReadsTheFolderOffTheMainThreadAndRefusesSpecialFiles) {
    using namespace std::chrono_literals;
    ModelHarness h;
    EditorModel& m = h.model();
    const RecordingSession good = h.makeRecording("good");
    ASSERT_TRUE(h.loadAndSettle(good));
    const auto cases = testing::specialFileCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const RecordingSession r = h.makeRecording("special " + std::to_string(i));
        const auto log = r.folderURL / RecordingSession::kEventsFile;
        ASSERT_TRUE(testing::makeSpecialFile(log, cases[i].kind));
        // The call returns before a byte of the folder is read, and leaves nothing of the
        // recording open before.
        EXPECT_TRUE(testing::returnsWithin(10s, [&] { m.load(r); }, {log}));
        EXPECT_EQ(m.events(), nullptr);
        EXPECT_FALSE(m.loadError());
        EXPECT_TRUE(m.isPreparingPreview());
        EXPECT_FALSE(m.player().currentItem());
        ASSERT_TRUE(runEventsUntil([&] { return m.loadError().has_value(); }));
        EXPECT_EQ(m.audioState().kind, AudioTrackState::Kind::failed);
        EXPECT_FALSE(m.isPreparingPreview());
    }
    // Opening a good one again reads it, also after the failures.
    m.load(good);
    EXPECT_EQ(m.events(), nullptr);
    ASSERT_TRUE(runEventsUntil([&] { return m.events() != nullptr; }));
    EXPECT_EQ(m.events()->meta.duration, 4);
    EXPECT_FALSE(m.loadError());
}

TEST(EditorModelTest, AFailedSaveIsLoggedAndTheNextSaveWritesEverything) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("unwritable");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    std::filesystem::create_directories(r.folderURL / "edit.json" / "in the way");
    m.addZoom(1);
    m.waitForSaves();
    Diagnostics::shared().flush();
    EXPECT_NE(Diagnostics::recent(5).find("edit save FAILED — unwritable: "), std::string::npos);
    std::filesystem::remove_all(r.folderURL / "edit.json");
    m.addZoom(2);
    m.waitForSaves();
    const auto saved = readEditDocument(r.folderURL);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->zoomSegments, m.settings().zoomSegments);
}

TEST(EditorModelTest, EditsSurviveSavingAndOpeningAgain) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("roundtrip");
    const RecordingSession other = h.makeRecording("other");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    m.applyStylePreset(StylePreset::presets()[1]);
    m.seek(1.5, true);
    m.splitAtPlayhead();
    m.setSelectedClipSpeed(2);
    m.addText(TextStyle::lowerThird);
    m.addBlurRegion(RedactStyle::pixelate);
    m.addScene(0.5, CameraLayout::screenOnly);
    m.editSettings([](ComposeSettings& look) {
        look.cameraShape = CameraShape::circle;
        look.windowFrame = WindowFrameStyle::browser;
        look.cameraBackdrop = CameraBackdrop::blur;
    });
    ASSERT_FALSE(MusicLibrary::tracks().empty());
    m.setMusic(MusicLibrary::tracks().front().url);
    m.setMusicVolume(0.55);
    m.applyExportPreset(ExportPreset::presets()[0]);  // the cap is not saved
    const ComposeSettings settings = m.settings();
    const auto ranges = m.keptRanges();

    ASSERT_TRUE(h.loadFiles(other));
    EXPECT_FALSE(m.musicURL());  // music never carries over
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(m.settings(), savedPart(settings));
    EXPECT_EQ(m.settings().resolutionCap, 2560);
    EXPECT_EQ(m.keptRanges(), ranges);
    EXPECT_EQ(m.musicURL(), MusicLibrary::tracks().front().url);
    EXPECT_EQ(m.musicVolume(), 0.55);
    EXPECT_FALSE(m.canUndo());

    // A music path of a moved copy of a shipped track finds the track by its file name.
    m.waitForSaves();
    auto document = *readEditDocument(r.folderURL);
    document->musicPath = "/gone/away/" + MusicLibrary::tracks().front().url.filename().string();
    ASSERT_TRUE(writeEditDocument(r.folderURL, *document));
    ASSERT_TRUE(h.loadFiles(other));
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(m.musicURL(), MusicLibrary::tracks().front().url);
}

TEST(EditorModelTest, UndoAndRedoWalkBackAndForthThroughEqualStates) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("undo");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    using State = std::pair<ComposeSettings, std::vector<KeptRange>>;
    std::vector<State> states{{m.settings(), m.keptRanges()}};
    const std::vector<std::function<void()>> edits = {
        [&] { m.addZoom(1); },
        [&] {
            m.seek(2, true);
            m.splitAtPlayhead();
        },
        [&] { m.addText(TextStyle::caption); },
        [&] { m.deleteSelection(); },
        [&] { m.applyStylePreset(StylePreset::presets()[2]); },
        [&] { m.resetZoomToAuto(); },
        [&] { m.resetTrim(); },
    };
    for (const auto& edit : edits) {
        edit();
        states.push_back({m.settings(), m.keptRanges()});
    }
    m.setMusicVolume(0.9);
    for (size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m.canUndo());
        m.setSelectedTextID(Uuid::random());
        m.undo();
        EXPECT_EQ(m.settings(), states[i - 1].first);
        EXPECT_EQ(m.keptRanges(), states[i - 1].second);
        EXPECT_FALSE(m.selectedTextID());
        m.waitForSaves();
        const auto saved = *readEditDocument(r.folderURL);
        EXPECT_EQ(saved->keptRanges, states[i - 1].second);
    }
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(m.musicVolume(), 0.9);  // music is not part of the history
    for (size_t i = 1; i < states.size(); ++i) {
        m.redo();
        EXPECT_EQ(m.settings(), states[i].first);
        EXPECT_EQ(m.keptRanges(), states[i].second);
    }
    EXPECT_FALSE(m.canRedo());
}

// What a gesture leaves behind: how many undo steps, whether it saved, the state after it,
// and whether Redo still has the step that was undone before it.
TEST(EditorModelTest, AGestureIsOneStepAndOneSaveOrNothing) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("gestures");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    const auto corners = [&](double radius) {
        m.editSettings([radius](ComposeSettings& s) { s.cornerRadius = radius; });
    };
    struct Case {
        const char* name;
        std::function<void()> gesture;
        std::size_t steps;    // undo steps it adds
        bool saves;           // whether "edit.json" is written
        double cornersAfter;  // the corner radius it leaves (it starts at 10)
        bool redoSurvives;    // a step undone before it can still be redone
    };
    const Case cases[] = {
        {"several changes in one gesture",
         [&] {
             EditGesture drag(m);
             corners(11);
             corners(12);
             corners(13);
         },
         1, true, 13, false},
        {"a gesture that comes back where it began",
         [&] {
             EditGesture drag(m);
             corners(20);
             corners(10);
         },
         0, false, 10, true},
        {"a gesture without a change", [&] { EditGesture drag(m); }, 0, false, 10, true},
        {"a cancelled gesture",
         [&] {
             EditGesture drag(m);
             corners(30);
             drag.cancel();
         },
         0, false, 10, true},
        {"a gesture joined by another",
         [&] {
             EditGesture outer(m);
             corners(14);
             {
                 EditGesture inner(m);
                 corners(15);
             }
             corners(16);
         },
         1, true, 16, false},
        {"a joined gesture's cancel only ends it",
         [&] {
             EditGesture outer(m);
             EditGesture inner(m);
             corners(17);
             inner.cancel();
         },
         1, true, 17, false},
        {"the discrete edit", [&] { corners(18); }, 1, true, 18, false},
        {"a discrete edit that changes nothing", [&] { corners(10); }, 0, false, 10, true},
        {"the music level: saved, never undone",
         [&] {
             EditGesture drag(m);
             m.setMusicVolume(0.1);
             m.setMusicVolume(0.7);
         },
         0, true, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from corners of 10 with one step to redo and no saved file.
        corners(10);
        corners(99);
        m.undo();
        ASSERT_TRUE(m.canRedo());
        m.waitForSaves();
        std::filesystem::remove(r.folderURL / "edit.json");
        const std::size_t steps = m.undoCount();
        const ComposeSettings before = m.settings();

        c.gesture();
        EXPECT_EQ(m.undoCount(), steps + c.steps);
        m.waitForSaves();
        EXPECT_EQ(std::filesystem::exists(r.folderURL / "edit.json"), c.saves);
        EXPECT_EQ(m.settings().cornerRadius, c.cornersAfter);
        EXPECT_EQ(m.canRedo(), c.redoSurvives);
        if (c.steps == 1) {
            m.undo();
            EXPECT_EQ(m.settings(), before);
        }
    }
}

// Undo in the middle of a drag ends the drag first, so the drag is its own step and is what
// the undo takes back; the drag's later end changes nothing.
TEST(EditorModelTest, UndoDuringAGestureEndsItFirst) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("undo-mid-drag");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    m.addZoom(1);
    const ComposeSettings afterAdd = m.settings();
    const std::size_t steps = m.undoCount();
    {
        EditGesture drag(m);
        m.setSelectedScale(2.9);
        m.undo();
        EXPECT_EQ(m.settings(), afterAdd);
        EXPECT_EQ(m.undoCount(), steps);
        m.setSelectedSegmentID(m.settings().zoomSegments.back().id);
        m.setSelectedScale(1.4);  // after the end: an edit of its own
    }
    EXPECT_EQ(m.undoCount(), steps + 1);
    m.waitForSaves();
    const auto saved = readEditDocument(r.folderURL);
    ASSERT_TRUE(saved.ok() && *saved);
    EXPECT_EQ((*saved)->zoomSegments, m.settings().zoomSegments);
}

TEST(EditorModelTest, SelectionsAreExclusiveAndDeletionsSayWhatTheyDid) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("select")));
    EditorModel& m = h.model();
    m.setSelectedClipID(m.keptRanges()[0].id);
    EXPECT_FALSE(m.hasSelection());  // a lone clip does not count
    m.deleteSelection();
    EXPECT_EQ(m.statusMessage(), QString("Can't delete the only clip — split it first (S)"));
    EXPECT_FALSE(m.canUndo());

    m.addZoom(1);
    const Uuid zoom = *m.selectedSegmentID();
    m.setSelectedTextID(Uuid::random());
    EXPECT_FALSE(m.selectedSegmentID());
    m.setSelectedTextID(std::nullopt);
    m.setSelectedSegmentID(zoom);
    const size_t zooms = m.settings().zoomSegments.size();
    m.deleteSelection();
    EXPECT_EQ(m.settings().zoomSegments.size(), zooms - 1);
    EXPECT_FALSE(m.selectedSegmentID());
    EXPECT_EQ(m.statusMessage(), QString("Zoom removed"));

    // Deleting the middle of three 10 s clips seeks just inside the next one.
    m.editClips({{Uuid::random(), 0, 1, std::nullopt},
                 {Uuid::random(), 1, 2, std::nullopt},
                 {Uuid::random(), 2, 3, std::nullopt}});
    ASSERT_TRUE(h.waitForPreview());
    m.setSelectedClipID(m.keptRanges()[1].id);
    m.deleteSelection();
    EXPECT_EQ(m.keptRanges().size(), 2u);
    EXPECT_NEAR(m.currentTime(), 1.0005, 1e-9);
    EXPECT_EQ(m.statusMessage(), QString("Clip removed"));

    m.addText(TextStyle::lowerThird);
    EXPECT_EQ(m.selectedText()->text, "Name");
    EXPECT_EQ(m.selectedText()->subtext, "Title");
    EXPECT_EQ(m.statusMessage(),
              QString("Lower third added — type the text on the right of the track"));
    m.addScene(0.2, CameraLayout::both);
    EXPECT_EQ(m.statusMessage(), QString("Camera + Screen scene added"));
}

TEST(EditorModelTest, ClipOperations) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("clips")));
    EditorModel& m = h.model();
    m.editClips({{Uuid::random(), 0, 4, 2.0}});
    ASSERT_TRUE(h.waitForPreview());
    m.seek(1, true);  // output 1 s is source 2 s at double speed
    ASSERT_TRUE(m.canSplit());
    m.splitAtPlayhead();
    ASSERT_EQ(m.keptRanges().size(), 2u);
    EXPECT_EQ(m.keptRanges()[0].end, 2);
    EXPECT_EQ(m.keptRanges()[1].start, 2);
    EXPECT_EQ(m.keptRanges()[1].speed, 2.0);
    EXPECT_EQ(m.selectedClipID(), m.keptRanges()[1].id);
    EXPECT_EQ(m.statusMessage(), QString("Split — 2 clips"));

    const size_t steps = m.undoCount();
    m.setSelectedClipSpeed(3);
    EXPECT_EQ(m.keptRanges()[1].speed, 3.0);
    EXPECT_EQ(m.undoCount(), steps + 1);  // a speed change is an undo step of its own

    m.removeIdleSections(1.5);
    EXPECT_FALSE(m.keptRanges().empty());
    EXPECT_EQ(m.statusMessage(),
              QString("Removed idle pauses — %1 clips").arg(m.keptRanges().size()));
    m.resetTrim();
    ASSERT_EQ(m.keptRanges().size(), 1u);
    EXPECT_EQ(m.keptRanges()[0].end, 4);
    EXPECT_FALSE(m.keptRanges()[0].speed);
    EXPECT_EQ(m.statusMessage(), QString("Trim reset"));
}

TEST(EditorModelTest, NoticesLastUntilReplacedOrCleared) {
    ModelHarness h;
    EditorModel& m = h.model();
    m.flash("first");
    m.flash("second");
    EXPECT_EQ(m.statusMessage(), QString("second"));
    EXPECT_TRUE(runEventsUntil([&] { return !m.statusMessage(); }, 10));
}

TEST(EditorModelTest, TenQuickChangesMakeOneRebuild) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("debounce")));
    EditorModel& m = h.model();
    int installs = 0;
    auto composer = m.previewComposer();
    QObject::connect(&m, &EditorModel::changed, [&] {
        if (m.previewComposer() != composer) {
            composer = m.previewComposer();
            ++installs;
        }
    });
    // A machine too busy to keep the 50 ms pace may let the 120 ms pass between two
    // changes; each such gap may add one rebuild, and no more.
    int longGaps = 0;
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        const auto now = std::chrono::steady_clock::now();
        if (i > 0 && now - last > std::chrono::milliseconds(110))
            ++longGaps;
        last = now;
        m.editSettings([i](ComposeSettings& s) { s.cornerRadius = 30 + i; });
        EXPECT_TRUE(m.isPreparingPreview());
        runEventsFor(0.05);
    }
    EXPECT_TRUE(runEventsUntil([&] { return !m.isPreparingPreview(); }));
    runEventsFor(0.3);
    EXPECT_GE(installs, 1);
    EXPECT_LE(installs, 1 + longGaps);
    EXPECT_EQ(m.previewComposer().get(), composer.get());
    EXPECT_EQ(m.settings().cornerRadius, 39);
    m.editSettings([](ComposeSettings&) {});  // an equal value asks for nothing
    EXPECT_FALSE(m.isPreparingPreview());
}

TEST(EditorModelTest, ARebuildWaitsWhileANarrationTakePinsThePlayer) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("pinned")));
    EditorModel& m = h.model();
    h.voice().setPins(true);
    m.addZoom(1);
    runEventsFor(0.5);
    EXPECT_TRUE(m.isPreparingPreview());
    bool settled = false;
    h.voice().setPins(false);
    m.waitForPreviewToSettle([&] { settled = true; });
    EXPECT_TRUE(runEventsUntil([&] { return settled; }));
    EXPECT_FALSE(m.isPreparingPreview());
}

TEST(EditorModelTest, SilenceOptionsAreClampedAndStored) {
    ModelHarness h;
    h.preferences().setValue("silenceMinPause", 5);
    h.preferences().setValue("silencePadding", -1);
    EditorModel model(h.preferences());
    EXPECT_EQ(model.silenceOptions().minSilence, 3);
    EXPECT_EQ(model.silenceOptions().padding, 0);
    EXPECT_EQ(h.preferences().value("silenceMinPause").toDouble(), 3);
    EXPECT_EQ(h.preferences().value("silencePadding").toDouble(), 0);
}

TEST(EditorModelTest, ApplyingTheSilencePlan) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.duration = 6;
    spec.capture.audio = {testing::ToneSpec(440, 0.5f)};
    spec.capture.audio[0].start = 2;  // 2 s of silence first
    spec.capture.audio[0].duration = 2;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("silence", spec)));
    EditorModel& m = h.model();
    ASSERT_TRUE(m.canRemoveSilence());
    m.recomputeSilencePlan();
    m.setShowSilencePanel(true);
    ASSERT_TRUE(m.silencePlan());
    EXPECT_FALSE(m.silencePreviewCuts().empty());
    m.applySilencePlan();
    const SilencePlan plan = *m.silencePlan();
    EXPECT_FALSE(m.showSilencePanel());
    EXPECT_TRUE(m.statusMessage()->startsWith("Removed "));
    EXPECT_TRUE(
        m.statusMessage()->endsWith(QString(" of silence — %1 clips").arg(m.keptRanges().size())));
    EXPECT_LT(ClipMap(m.keptRanges(), 6).outputDuration(), 4);
    m.undo();
    EXPECT_EQ(m.keptRanges().size(), 1u);
}

TEST(EditorModelTest, TheNextRecordingNeverGetsThePreviousOnesResults) {
    ModelHarness h;
    testing::RecordingSpec small = ModelHarness::defaultSpec();
    small.capture.width = 160;
    small.capture.height = 120;
    small.capture.duration = 2;
    const RecordingSession a = h.makeRecording("a");
    const RecordingSession b = h.makeRecording("b", small);
    EditorModel& m = h.model();
    m.load(a);
    m.load(b);
    EXPECT_TRUE(runEventsUntil([&] {
        return !m.isPreparingPreview() && m.filmstrip().size() == 16 &&
               m.audioState().kind == AudioTrackState::Kind::ready;
    }));
    runEventsFor(1);  // what the first recording's work still posts
    EXPECT_EQ(m.filmstrip()[0].size(), QSize(160, 120));
    EXPECT_NEAR(m.audioEnvelope()->duration, 2, 0.1);
    EXPECT_NEAR(m.outputDuration(), 2, 0.05);
    EXPECT_EQ(m.previewComposer()->geometry().srcW, 160);
}

TEST(EditorModelTest, ExportChoicesAndEstimates) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("estimate")));
    EditorModel& m = h.model();
    m.applyExportPreset(ExportPreset::presets()[2]);  // High: native, 60, HEVC
    EXPECT_EQ(m.activeExportPreset(), &ExportPreset::presets()[2]);
    EXPECT_EQ(m.statusMessage(), QString("High preset — Native · HEVC"));
    m.setExportFPS(30);
    EXPECT_EQ(m.activeExportPreset(), nullptr);
    m.editSettings([](ComposeSettings& s) { s.resolutionCap = 2560; });
    m.setExportFormat(EditorModel::ExportFormat::gif);
    // A GIF is estimated at the 900-pixel canvas it is really drawn at.
    EXPECT_EQ(m.estimatedSizeString(),
              QString::asprintf("~%.0f MB", 4 * 900.0 * 900 * 9 / 16 * 18 * 0.08 / 1e6));
    EXPECT_EQ(EditorModel::exportFormatFromText("MP4"), EditorModel::ExportFormat::mp4);
    EXPECT_FALSE(EditorModel::exportFormatFromText("mp4"));
}

TEST(EditorModelTest, CanvasHandlesFindAndMoveWhatTheyShow) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("canvas")));
    EditorModel& m = h.model();
    m.editSettings([](ComposeSettings& s) { s.zoomSegments.clear(); });
    ASSERT_TRUE(h.waitForPreview());
    m.seek(0.5, true);
    m.addBlurRegion(RedactStyle::blur);
    ASSERT_TRUE(h.waitForPreview());
    const Uuid id = *m.selectedBlurID();
    const auto frames = m.blurFrames();
    ASSERT_EQ(frames.size(), 1u);
    const CanvasRect r = frames[0].rect;
    EXPECT_EQ(m.blurID(QPointF(r.midX(), r.midY())), id);
    EXPECT_EQ(m.blurID(QPointF(r.maxX() + 5, r.maxY() + 5)), id);  // 6 px of slack
    EXPECT_FALSE(m.blurID(QPointF(r.maxX() + 8, r.midY())));

    const BlurRegion before = *m.selectedBlur();
    m.setBlurCanvasRect(id, r);
    EXPECT_NEAR(m.selectedBlur()->x, before.x, 0.01);
    EXPECT_NEAR(m.selectedBlur()->y, before.y, 0.01);
    EXPECT_NEAR(m.selectedBlur()->width, before.width, 0.01);

    m.addText(TextStyle::title);
    ASSERT_TRUE(h.waitForPreview());
    const Uuid text = *m.selectedTextID();
    m.moveText(text, QPointF(0, m.previewComposer()->canvasH()));
    EXPECT_EQ(m.selectedText()->posX, 0);
    EXPECT_EQ(m.selectedText()->posY, 0);

    m.addZoom(1);
    m.setSelectedTarget(QPointF(1.4, -0.2));
    EXPECT_EQ(m.selectedSegment()->targetX, 320);
    EXPECT_EQ(m.selectedSegment()->targetY, 0);
    EXPECT_EQ(m.selectedTargetNorm(), QPointF(1, 0));
    m.ensureFocusFrame();
    EXPECT_TRUE(runEventsUntil([&] { return !m.focusFrame().isNull(); }));
    EXPECT_EQ(m.focusFrame().size(), QSize(320, 240));
}

TEST(EditorModelTest, PlaybackControls) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("playback")));
    EditorModel& m = h.model();
    m.seek(-5, true);
    EXPECT_EQ(m.currentTime(), 0);
    m.seek(100, false);
    EXPECT_NEAR(m.currentTime(), m.outputDuration(), 1e-9);
    for (int i = 0; i < 30; ++i)
        m.seek(i * 0.1, false);
    EXPECT_TRUE(runEventsUntil([&] { return std::abs(m.player().currentTime() - 2.9) < 0.04; }));

    bool arrived = false;
    m.seekExactly(1.25, [&] { arrived = true; });
    EXPECT_TRUE(runEventsUntil([&] { return arrived; }));
    EXPECT_NEAR(m.player().currentTime(), 1.25, 1e-6);

    m.stepFrame(-3);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_TRUE(runEventsUntil([&] { return std::abs(m.player().currentTime() - 1.2) < 0.02; }));

    m.seek(m.outputDuration(), true);
    m.togglePlayback();  // at the end: starts again from 0
    EXPECT_TRUE(runEventsUntil([&] { return m.isPlaying(); }));
    EXPECT_LT(m.currentTime(), m.outputDuration() - 0.5);
    m.togglePlayback();
    EXPECT_TRUE(runEventsUntil([&] { return !m.isPlaying(); }));

    // Playing through the end starts again from the beginning and keeps playing.
    m.seek(m.outputDuration() - 0.3, true);
    m.togglePlayback();
    EXPECT_TRUE(runEventsUntil([&] { return m.isPlaying() && m.currentTime() < 0.2; }));
    m.togglePlayback();
    EXPECT_TRUE(runEventsUntil([&] { return !m.isPlaying(); }));

    VoiceoverPhase recording;
    recording.kind = VoiceoverPhase::Kind::recording;
    h.voice().setPhase(recording);
    m.togglePlayback();
    EXPECT_EQ(h.voice().finishes, 1);
    EXPECT_FALSE(m.isPlaying());
}

TEST(EditorModelTest, ALargeRecordingGetsAPreviewCopyThatThePreviewThenReads) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.width = 2048;
    spec.capture.height = 1280;
    spec.capture.duration = 2;
    const RecordingSession large = h.makeRecording("large", spec);
    const std::filesystem::path movie = large.folderURL / RecordingSession::kCaptureMovie;
    const std::filesystem::path partial =
        std::filesystem::path(media::PreviewProxy::pathFor(movie)) +=
        media::PreviewProxy::kPartialSuffix;
    const RecordingSession small = h.makeRecording("small");
    EditorModel& m = h.model();

    // Opening another recording at once ends the copy without leaving a part of it.
    ASSERT_TRUE(h.loadAndSettle(large));
    ASSERT_TRUE(h.loadAndSettle(small));
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(std::filesystem::exists(
        media::PreviewProxy::pathFor(small.folderURL / RecordingSession::kCaptureMovie)))
        << "a recording small enough to play as it is got a copy";

    ASSERT_TRUE(h.loadAndSettle(large));
    m.seek(1, true);
    auto readsProxy = [&] {
        const auto& item = m.player().currentItem();
        return item && item->videoComposition &&
               item->videoComposition->reducedSources.contains(movie);
    };
    ASSERT_TRUE(runEventsUntil(readsProxy, 240)) << "the preview never read a copy";
    EXPECT_EQ(media::PreviewProxy::usable(movie),
              m.player().currentItem()->videoComposition->reducedSources.at(movie));
    EXPECT_EQ(m.currentTime(), 1) << "the switch to the copy moved the playhead";
    EXPECT_FALSE(std::filesystem::exists(partial));
}

}  // namespace
}  // namespace vm
