#include <gtest/gtest.h>

#include <QSettings>
#include <QThreadPool>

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
#include "render/edit_settings.h"
#include "render/export_preset.h"
#include "render/frame_composer.h"
#include "render/style_preset.h"
#include "runtime/background_pool.h"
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
    ASSERT_EQ(m.edits().settings().zoomSegments.size(), zooms.size());
    for (size_t i = 0; i < zooms.size(); ++i) {
        EXPECT_EQ(m.edits().settings().zoomSegments[i].start, zooms[i].start);
        EXPECT_EQ(m.edits().settings().zoomSegments[i].end, zooms[i].end);
        EXPECT_EQ(m.edits().settings().zoomSegments[i].scale, zooms[i].scale);
    }
    expected.zoomSegments = m.edits().settings().zoomSegments;  // identities are new every time
    EXPECT_EQ(m.edits().settings(), expected);
    ASSERT_EQ(m.edits().keptRanges().size(), 1u);
    EXPECT_EQ(m.edits().keptRanges()[0].start, 0);
    EXPECT_EQ(m.edits().keptRanges()[0].end, 4);
    EXPECT_FALSE(m.edits().keptRanges()[0].speed);
    // Without an edit that was read, no take counts as an orphan (the first save of the
    // edit that placed it may have failed).
    EXPECT_TRUE(std::filesystem::exists(r.folderURL / "voiceover" / "take-OLD.m4a"));
    EXPECT_FALSE(std::filesystem::exists(r.folderURL / "edit.json"));  // opening saves nothing

    EXPECT_NEAR(m.preview().outputDuration(), 4, 0.02);
    EXPECT_FALSE(m.loadError());
    EXPECT_EQ(m.preview().filmstrip().size(), 16u);
    EXPECT_EQ(m.preview().filmstrip()[0].size(), QSize(200, 150));
    EXPECT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::ready);
    ASSERT_TRUE(m.audio().audioEnvelope());
    EXPECT_TRUE(readWaveformCache(r.folderURL, 4));
    EXPECT_EQ(m.audio().silenceOptions().thresholdDB,
              m.audio().audioEnvelope()->suggestedThresholdDB());
    EXPECT_EQ(h.voice().resets, 1);
    EXPECT_EQ(h.voice().refreshes, 1);
    ASSERT_TRUE(m.preview().previewComposer());
    EXPECT_EQ(m.preview().player().currentItem()->videoComposition->renderWidth,
              m.preview().previewComposer()->canvasW());
}

TEST(EditorModelTest, ADamagedEditOpensAsANewEditAndKeepsItsNarration) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("damaged");
    writeText(r.folderURL / "edit.json", "{not json");
    writeText(r.folderURL / "voiceover" / "take-A.m4a", "x");
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(h.model().edits().keptRanges().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(r.folderURL / "voiceover" / "take-A.m4a"));
    // The first save keeps the damaged file aside.
    h.model().edits().resetTrim();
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
    h.model().edits().addZoom(1);
    ASSERT_TRUE(h.loadFiles(bad));
    EditorModel& m = h.model();
    EXPECT_EQ(m.loadError(),
              QString("This recording couldn’t be opened — its data may be missing or damaged."));
    EXPECT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::failed);
    EXPECT_FALSE(m.preview().player().currentItem());
    m.edits().addZoom(1);
    m.edits().undo();
    runEventsFor(0.3);
    m.waitForSaves();
    EXPECT_FALSE(std::filesystem::exists(bad.folderURL / "edit.json"));
    EXPECT_FALSE(m.preview().isPreparingPreview());
}

// Views of one part listen to that part alone, so every part must say changed() when
// another recording starts to open and again once its files are read (or failed).
TEST(EditorModelTest, EveryPartSaysChangedWhenARecordingOpens) {
    ModelHarness h;
    const RecordingSession first = h.makeRecording("first");
    const RecordingSession second = h.makeRecording("second");
    testing::RecordingSpec broken = ModelHarness::defaultSpec();
    broken.events = false;
    const RecordingSession bad = h.makeRecording("bad", broken);
    ASSERT_TRUE(h.loadAndSettle(first));
    EditorModel& m = h.model();
    std::map<std::string, int> says;
    const auto count = [&](const std::string& name) { return [&says, name] { ++says[name]; }; };
    QObject::connect(&m.edits(), &EditSession::changed, count("edits"));
    QObject::connect(&m.preview(), &EditorPreview::changed, count("preview"));
    QObject::connect(&m.audio(), &AudioAnalysis::changed, count("audio"));
    QObject::connect(&m.exporter(), &EditorExport::changed, count("export"));
    QObject::connect(&m.notice(), &StatusNotice::changed, count("notice"));
    const std::vector<std::string> parts = {"edits", "preview", "audio", "export", "notice"};
    for (const RecordingSession& next : {second, bad}) {
        SCOPED_TRACE(next.folderName());
        says.clear();
        m.load(next);
        for (const std::string& part : parts) {
            SCOPED_TRACE(part + " at the start of the load");
            EXPECT_GE(says[part], 1);
        }
        says.clear();
        ASSERT_TRUE(runEventsUntil([&] { return m.events() || m.loadError(); }));
        for (const std::string& part : parts) {
            if (part == "notice")
                continue;
            SCOPED_TRACE(part + " once the files are read");
            EXPECT_GE(says[part], 1);
        }
    }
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
        EXPECT_TRUE(m.preview().isPreparingPreview());
        EXPECT_FALSE(m.preview().player().currentItem());
        ASSERT_TRUE(runEventsUntil([&] { return m.loadError().has_value(); }));
        EXPECT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::failed);
        EXPECT_FALSE(m.preview().isPreparingPreview());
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
    m.edits().addZoom(1);
    m.waitForSaves();
    Diagnostics::shared().flush();
    EXPECT_NE(Diagnostics::recent(ActivityLog::kMaxLines).find("edit save FAILED — unwritable: "),
              std::string::npos);
    std::filesystem::remove_all(r.folderURL / "edit.json");
    m.edits().addZoom(2);
    m.waitForSaves();
    const auto saved = readEditDocument(r.folderURL);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ((*saved)->zoomSegments, m.edits().settings().zoomSegments);
}

TEST(EditorModelTest, EditsSurviveSavingAndOpeningAgain) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("roundtrip");
    const RecordingSession other = h.makeRecording("other");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    m.edits().applyStylePreset(StylePreset::presets()[1]);
    m.preview().seek(1.5, true);
    m.edits().splitAtPlayhead();
    m.edits().setSelectedClipSpeed(2);
    m.edits().addText(TextStyle::lowerThird);
    m.edits().addBlurRegion(RedactStyle::pixelate);
    m.edits().addScene(0.5, CameraLayout::screenOnly);
    m.edits().editSettings([](ComposeSettings& look) {
        look.cameraShape = CameraShape::circle;
        look.windowFrame = WindowFrameStyle::browser;
        look.cameraBackdrop = CameraBackdrop::blur;
    });
    ASSERT_FALSE(MusicLibrary::tracks().empty());
    m.edits().setMusic(MusicLibrary::tracks().front().url);
    m.edits().setMusicVolume(0.55);
    m.exporter().applyExportPreset(ExportPreset::presets()[0]);  // the cap is not saved
    const ComposeSettings settings = m.edits().settings();
    const auto ranges = m.edits().keptRanges();

    ASSERT_TRUE(h.loadFiles(other));
    EXPECT_FALSE(m.edits().musicURL());  // music never carries over
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(m.edits().settings(), savedPart(settings));
    EXPECT_EQ(m.edits().settings().resolutionCap, 2560);
    EXPECT_EQ(m.edits().keptRanges(), ranges);
    EXPECT_EQ(m.edits().musicURL(), MusicLibrary::tracks().front().url);
    EXPECT_EQ(m.edits().musicVolume(), 0.55);
    EXPECT_FALSE(m.edits().canUndo());

    // A music path of a moved copy of a shipped track finds the track by its file name.
    m.waitForSaves();
    auto document = *readEditDocument(r.folderURL);
    document->musicPath = "/gone/away/" + MusicLibrary::tracks().front().url.filename().string();
    ASSERT_TRUE(writeEditDocument(r.folderURL, *document));
    ASSERT_TRUE(h.loadFiles(other));
    ASSERT_TRUE(h.loadFiles(r));
    EXPECT_EQ(m.edits().musicURL(), MusicLibrary::tracks().front().url);
}

TEST(EditorModelTest, UndoAndRedoWalkBackAndForthThroughEqualStates) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("undo");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    using State = std::pair<ComposeSettings, std::vector<KeptRange>>;
    std::vector<State> states{{m.edits().settings(), m.edits().keptRanges()}};
    const std::vector<std::function<void()>> edits = {
        [&] { m.edits().addZoom(1); },
        [&] {
            m.preview().seek(2, true);
            m.edits().splitAtPlayhead();
        },
        [&] { m.edits().addText(TextStyle::caption); },
        [&] { m.edits().deleteSelection(); },
        [&] { m.edits().applyStylePreset(StylePreset::presets()[2]); },
        [&] { m.edits().resetZoomToAuto(); },
        [&] { m.edits().resetTrim(); },
    };
    for (const auto& edit : edits) {
        edit();
        states.push_back({m.edits().settings(), m.edits().keptRanges()});
    }
    m.edits().setMusicVolume(0.9);
    for (size_t i = states.size() - 1; i > 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m.edits().canUndo());
        m.edits().setSelectedTextID(Uuid::random());
        m.edits().undo();
        EXPECT_EQ(m.edits().settings(), states[i - 1].first);
        EXPECT_EQ(m.edits().keptRanges(), states[i - 1].second);
        EXPECT_FALSE(m.edits().selectedTextID());
        m.waitForSaves();
        const auto saved = *readEditDocument(r.folderURL);
        EXPECT_EQ(saved->keptRanges, states[i - 1].second);
    }
    EXPECT_FALSE(m.edits().canUndo());
    EXPECT_EQ(m.edits().musicVolume(), 0.9);  // music is not part of the history
    for (size_t i = 1; i < states.size(); ++i) {
        m.edits().redo();
        EXPECT_EQ(m.edits().settings(), states[i].first);
        EXPECT_EQ(m.edits().keptRanges(), states[i].second);
    }
    EXPECT_FALSE(m.edits().canRedo());
}

// What a gesture leaves behind: how many undo steps, whether it saved, the state after it,
// and whether Redo still has the step that was undone before it.
TEST(EditorModelTest, AGestureIsOneStepAndOneSaveOrNothing) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("gestures");
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    const auto corners = [&](double radius) {
        m.edits().editSettings([radius](ComposeSettings& s) { s.cornerRadius = radius; });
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
             EditGesture drag(m.edits());
             corners(11);
             corners(12);
             corners(13);
         },
         1, true, 13, false},
        {"a gesture that comes back where it began",
         [&] {
             EditGesture drag(m.edits());
             corners(20);
             corners(10);
         },
         0, false, 10, true},
        {"a gesture without a change", [&] { EditGesture drag(m.edits()); }, 0, false, 10, true},
        {"a cancelled gesture",
         [&] {
             EditGesture drag(m.edits());
             corners(30);
             drag.cancel();
         },
         0, false, 10, true},
        {"a gesture joined by another",
         [&] {
             EditGesture outer(m.edits());
             corners(14);
             {
                 EditGesture inner(m.edits());
                 corners(15);
             }
             corners(16);
         },
         1, true, 16, false},
        {"a joined gesture's cancel only ends it",
         [&] {
             EditGesture outer(m.edits());
             EditGesture inner(m.edits());
             corners(17);
             inner.cancel();
         },
         1, true, 17, false},
        {"the discrete edit", [&] { corners(18); }, 1, true, 18, false},
        {"a discrete edit that changes nothing", [&] { corners(10); }, 0, false, 10, true},
        {"the music level: saved, never undone",
         [&] {
             EditGesture drag(m.edits());
             m.edits().setMusicVolume(0.1);
             m.edits().setMusicVolume(0.7);
         },
         0, true, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from corners of 10 with one step to redo and no saved file.
        corners(10);
        corners(99);
        m.edits().undo();
        ASSERT_TRUE(m.edits().canRedo());
        m.waitForSaves();
        std::filesystem::remove(r.folderURL / "edit.json");
        const std::size_t steps = m.edits().undoCount();
        const ComposeSettings before = m.edits().settings();

        c.gesture();
        EXPECT_EQ(m.edits().undoCount(), steps + c.steps);
        m.waitForSaves();
        EXPECT_EQ(std::filesystem::exists(r.folderURL / "edit.json"), c.saves);
        EXPECT_EQ(m.edits().settings().cornerRadius, c.cornersAfter);
        EXPECT_EQ(m.edits().canRedo(), c.redoSurvives);
        if (c.steps == 1) {
            m.edits().undo();
            EXPECT_EQ(m.edits().settings(), before);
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
    m.edits().addZoom(1);
    const ComposeSettings afterAdd = m.edits().settings();
    const std::size_t steps = m.edits().undoCount();
    {
        EditGesture drag(m.edits());
        m.edits().setSelectedScale(2.9);
        m.edits().undo();
        EXPECT_EQ(m.edits().settings(), afterAdd);
        EXPECT_EQ(m.edits().undoCount(), steps);
        m.edits().setSelectedSegmentID(m.edits().settings().zoomSegments.back().id);
        m.edits().setSelectedScale(1.4);  // after the end: an edit of its own
    }
    EXPECT_EQ(m.edits().undoCount(), steps + 1);
    m.waitForSaves();
    const auto saved = readEditDocument(r.folderURL);
    ASSERT_TRUE(saved.ok() && *saved);
    EXPECT_EQ((*saved)->zoomSegments, m.edits().settings().zoomSegments);
}

TEST(EditorModelTest, SelectionsAreExclusiveAndDeletionsSayWhatTheyDid) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("select")));
    EditorModel& m = h.model();
    m.edits().setSelectedClipID(m.edits().keptRanges()[0].id);
    EXPECT_FALSE(m.edits().hasSelection());  // a lone clip does not count
    m.edits().deleteSelection();
    EXPECT_EQ(m.notice().statusMessage(),
              QString("Can't delete the only clip — split it first (S)"));
    EXPECT_FALSE(m.edits().canUndo());

    m.edits().addZoom(1);
    const Uuid zoom = *m.edits().selectedSegmentID();
    m.edits().setSelectedTextID(Uuid::random());
    EXPECT_FALSE(m.edits().selectedSegmentID());
    m.edits().setSelectedTextID(std::nullopt);
    m.edits().setSelectedSegmentID(zoom);
    const size_t zooms = m.edits().settings().zoomSegments.size();
    m.edits().deleteSelection();
    EXPECT_EQ(m.edits().settings().zoomSegments.size(), zooms - 1);
    EXPECT_FALSE(m.edits().selectedSegmentID());
    EXPECT_EQ(m.notice().statusMessage(), QString("Zoom removed"));

    // Deleting the middle of three 10 s clips seeks just inside the next one.
    m.edits().editClips({{Uuid::random(), 0, 1, std::nullopt},
                         {Uuid::random(), 1, 2, std::nullopt},
                         {Uuid::random(), 2, 3, std::nullopt}});
    ASSERT_TRUE(h.waitForPreview());
    m.edits().setSelectedClipID(m.edits().keptRanges()[1].id);
    m.edits().deleteSelection();
    EXPECT_EQ(m.edits().keptRanges().size(), 2u);
    EXPECT_NEAR(m.preview().currentTime(), 1.0005, 1e-9);
    EXPECT_EQ(m.notice().statusMessage(), QString("Clip removed"));

    m.edits().addText(TextStyle::lowerThird);
    EXPECT_EQ(m.edits().selectedText()->text, "Name");
    EXPECT_EQ(m.edits().selectedText()->subtext, "Title");
    EXPECT_EQ(m.notice().statusMessage(),
              QString("Lower third added — type the text on the right of the track"));
    m.edits().addScene(0.2, CameraLayout::both);
    EXPECT_EQ(m.notice().statusMessage(), QString("Camera + Screen scene added"));
}

TEST(EditorModelTest, ClipOperations) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("clips")));
    EditorModel& m = h.model();
    m.edits().editClips({{Uuid::random(), 0, 4, 2.0}});
    ASSERT_TRUE(h.waitForPreview());
    m.preview().seek(1, true);  // output 1 s is source 2 s at double speed
    ASSERT_TRUE(m.edits().canSplit());
    m.edits().splitAtPlayhead();
    ASSERT_EQ(m.edits().keptRanges().size(), 2u);
    EXPECT_EQ(m.edits().keptRanges()[0].end, 2);
    EXPECT_EQ(m.edits().keptRanges()[1].start, 2);
    EXPECT_EQ(m.edits().keptRanges()[1].speed, 2.0);
    EXPECT_EQ(m.edits().selectedClipID(), m.edits().keptRanges()[1].id);
    EXPECT_EQ(m.notice().statusMessage(), QString("Split — 2 clips"));

    const size_t steps = m.edits().undoCount();
    m.edits().setSelectedClipSpeed(3);
    EXPECT_EQ(m.edits().keptRanges()[1].speed, 3.0);
    EXPECT_EQ(m.edits().undoCount(), steps + 1);  // a speed change is an undo step of its own

    m.edits().removeIdleSections(1.5);
    EXPECT_FALSE(m.edits().keptRanges().empty());
    EXPECT_EQ(m.notice().statusMessage(),
              QString("Removed idle pauses — %1 clips").arg(m.edits().keptRanges().size()));
    m.edits().resetTrim();
    ASSERT_EQ(m.edits().keptRanges().size(), 1u);
    EXPECT_EQ(m.edits().keptRanges()[0].end, 4);
    EXPECT_FALSE(m.edits().keptRanges()[0].speed);
    EXPECT_EQ(m.notice().statusMessage(), QString("Trim reset"));
}

// Each item-level operation writes its fields of the one item it names, and nothing else,
// as one undo step and one save; an identifier no item has, or a value the item already
// shows, changes nothing and leaves no step.
TEST(EditorModelTest, ItemOperationsWriteTheirItemAlone) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("items")));
    EditSession& e = h.model().edits();
    // Two items of each kind, so a write to the wrong one shows.
    for (int i = 0; i < 2; ++i) {
        e.addText(TextStyle::caption);
        e.addBlurRegion(RedactStyle::blur);
    }
    e.editSettings([](ComposeSettings& s) {
        for (double start : {0.5, 2.0})
            s.voiceovers.push_back({Uuid::random(), start, start + 1, std::nullopt, 0, {}, 1, 0});
    });
    e.editClips({{Uuid::random(), 0, 1.5, {}}, {Uuid::random(), 2, 4, {}}});
    const Uuid text = e.settings().textSegments.front().id;
    const Uuid blur = e.settings().blurRegions.front().id;
    const Uuid voice = e.settings().voiceovers.front().id;
    const Uuid clip = e.keptRanges().front().id;
    const auto first = [](auto& list) -> auto& {
        return list.front();
    };

    struct Case {
        const char* name;
        std::function<void(EditSession&)> operation;
        // The document as the operation must leave it (unchanged: no step either).
        std::function<void(ComposeSettings&, std::vector<KeptRange>&)> expected;
    };
    const Case cases[] = {
        {"text anchor lets the free position go",
         [&](EditSession& s) { s.setTextAnchor(text, TextAnchor::topRight); },
         [&](ComposeSettings& s, auto&) {
             first(s.textSegments).anchor = TextAnchor::topRight;
             first(s.textSegments).posX.reset();
             first(s.textSegments).posY.reset();
         }},
        {"text animation", [&](EditSession& s) { s.setTextAnimation(text, TextAnimation::pop); },
         [&](ComposeSettings& s, auto&) { first(s.textSegments).animation = TextAnimation::pop; }},
        {"text animation it already shows",
         [&](EditSession& s) {
             s.setTextAnimation(text, first(s.settings().textSegments).effectiveAnimation());
         },
         [](ComposeSettings&, auto&) {}},
        {"text size", [&](EditSession& s) { s.setTextScale(text, 1.4); },
         [&](ComposeSettings& s, auto&) { first(s.textSegments).scale = 1.4; }},
        {"text colour", [&](EditSession& s) { s.setTextColor(text, "#3B7DD8"); },
         [&](ComposeSettings& s, auto&) { first(s.textSegments).textColorHex = "#3B7DD8"; }},
        {"text background colour",
         [&](EditSession& s) { s.setTextBackgroundColor(text, "#112233"); },
         [&](ComposeSettings& s, auto&) { first(s.textSegments).bgColorHex = "#112233"; }},
        {"text background opacity", [&](EditSession& s) { s.setTextBackgroundOpacity(text, 0.3); },
         [&](ComposeSettings& s, auto&) { first(s.textSegments).bgOpacity = 0.3; }},
        {"text look reset", [&](EditSession& s) { s.resetTextLook(text); },
         [&](ComposeSettings& s, auto&) {
             TextSegment& t = first(s.textSegments);
             t.scale.reset();
             t.textColorHex.reset();
             t.bgColorHex.reset();
             t.bgOpacity.reset();
         }},
        {"blur strength", [&](EditSession& s) { s.setBlurStrength(blur, 0.9); },
         [&](ComposeSettings& s, auto&) { first(s.blurRegions).strength = 0.9; }},
        {"blur colour", [&](EditSession& s) { s.setBlurColor(blur, "#FF0000"); },
         [&](ComposeSettings& s, auto&) { first(s.blurRegions).colorHex = "#FF0000"; }},
        {"narration placement",
         [&](EditSession& s) { s.setVoicePlacement(voice, 0.25, 1.5, -0.2); },
         [&](ComposeSettings& s, auto&) {
             VoiceoverSegment& v = first(s.voiceovers);
             v.start = 0.25;
             v.end = 1.5;
             v.fileOffset = -0.2;
         }},
        {"narration volume", [&](EditSession& s) { s.setVoiceVolume(voice, 1.6); },
         [&](ComposeSettings& s, auto&) { first(s.voiceovers).volume = 1.6; }},
        {"clip edges", [&](EditSession& s) { s.setClipRange(clip, 0.25, 1.75); },
         [&](ComposeSettings&, std::vector<KeptRange>& clips) {
             first(clips).start = 0.25;
             first(clips).end = 1.75;
         }},
        {"zoom off", [](EditSession& s) { s.setZoomEnabled(false); },
         [](ComposeSettings& s, auto&) { s.zoom.enabled = false; }},
        {"zoom level", [](EditSession& s) { s.setMaxZoom(2.4); },
         [](ComposeSettings& s, auto&) { s.zoom.maxZoom = 2.4; }},
        {"a value of the settings",
         [](EditSession& s) { s.setSetting(&ComposeSettings::cornerRadius, 21.0); },
         [](ComposeSettings& s, auto&) { s.cornerRadius = 21; }},
        {"an identifier no item has",
         [](EditSession& s) {
             const Uuid none = Uuid::random();
             s.setTextAnchor(none, TextAnchor::top);
             s.setBlurStrength(none, 0.1);
             s.setVoiceVolume(none, 0.5);
             s.setClipRange(none, 0, 1);
         },
         [](ComposeSettings&, auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComposeSettings expected = e.settings();
        std::vector<KeptRange> expectedClips = e.keptRanges();
        c.expected(expected, expectedClips);
        const bool changes = expected != e.settings() || expectedClips != e.keptRanges();
        const size_t steps = e.undoCount();
        c.operation(e);
        EXPECT_EQ(e.settings(), expected);
        EXPECT_EQ(e.keptRanges(), expectedClips);
        EXPECT_EQ(e.undoCount(), steps + (changes ? 1 : 0));
        e.waitForSaves();
        auto saved = readEditDocument(h.model().session()->folderURL);
        ASSERT_TRUE(saved.ok() && saved.value());
        EXPECT_EQ(*saved.value(),
                  editDocumentOf(e.settings(), e.keptRanges(), e.musicURL(), e.musicVolume()));
    }
}

TEST(EditorModelTest, NoticesLastUntilReplacedOrCleared) {
    ModelHarness h;
    EditorModel& m = h.model();
    m.notice().flash("first");
    m.notice().flash("second");
    EXPECT_EQ(m.notice().statusMessage(), QString("second"));
    EXPECT_TRUE(runEventsUntil([&] { return !m.notice().statusMessage(); }, 10));
}

TEST(EditorModelTest, TenQuickChangesMakeOneRebuild) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("debounce")));
    EditorModel& m = h.model();
    int installs = 0;
    auto composer = m.preview().previewComposer();
    QObject::connect(&m, &EditorModel::changed, [&] {
        if (m.preview().previewComposer() != composer) {
            composer = m.preview().previewComposer();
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
        m.edits().editSettings([i](ComposeSettings& s) { s.cornerRadius = 30 + i; });
        EXPECT_TRUE(m.preview().isPreparingPreview());
        runEventsFor(0.05);
    }
    EXPECT_TRUE(runEventsUntil([&] { return !m.preview().isPreparingPreview(); }));
    runEventsFor(0.3);
    EXPECT_GE(installs, 1);
    EXPECT_LE(installs, 1 + longGaps);
    EXPECT_EQ(m.preview().previewComposer().get(), composer.get());
    EXPECT_EQ(m.edits().settings().cornerRadius, 39);
    m.edits().editSettings([](ComposeSettings&) {});  // an equal value asks for nothing
    EXPECT_FALSE(m.preview().isPreparingPreview());
}

TEST(EditorModelTest, ARebuildWaitsWhileANarrationTakePinsThePlayer) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("pinned")));
    EditorModel& m = h.model();
    h.voice().setPins(true);
    m.edits().addZoom(1);
    runEventsFor(0.5);
    EXPECT_TRUE(m.preview().isPreparingPreview());
    bool settled = false;
    h.voice().setPins(false);
    m.preview().waitForPreviewToSettle([&] { settled = true; });
    EXPECT_TRUE(runEventsUntil([&] { return settled; }));
    EXPECT_FALSE(m.preview().isPreparingPreview());
}

TEST(EditorModelTest, SilenceOptionsAreClampedAndStored) {
    ModelHarness h;
    h.preferences().setValue("silenceMinPause", 5);
    h.preferences().setValue("silencePadding", -1);
    EditorModel model(h.preferences());
    EXPECT_EQ(model.audio().silenceOptions().minSilence, 3);
    EXPECT_EQ(model.audio().silenceOptions().padding, 0);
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
    ASSERT_TRUE(m.audio().canRemoveSilence());
    m.audio().recomputeSilencePlan();
    m.audio().setShowSilencePanel(true);
    ASSERT_TRUE(m.audio().silencePlan());
    EXPECT_FALSE(m.audio().silencePreviewCuts().empty());
    m.audio().applySilencePlan();
    const SilencePlan plan = *m.audio().silencePlan();
    EXPECT_FALSE(m.audio().showSilencePanel());
    EXPECT_TRUE(m.notice().statusMessage()->startsWith("Removed "));
    EXPECT_TRUE(m.notice().statusMessage()->endsWith(
        QString(" of silence — %1 clips").arg(m.edits().keptRanges().size())));
    EXPECT_LT(ClipMap(m.edits().keptRanges(), 6).outputDuration(), 4);
    m.edits().undo();
    EXPECT_EQ(m.edits().keptRanges().size(), 1u);
}

// The envelope ends a second after the last sound; a picture that runs 2 s longer must not
// make its cache look stale, or the sound is analysed again at every open.
TEST(EditorModelTest, SoundEndingBeforeThePictureIsAnalysedOnceAcrossOpens) {
    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.duration = 6;
    spec.capture.audio[0].duration = 4;
    const RecordingSession r = h.makeRecording("early-end", spec);
    const RecordingSession other = h.makeRecording("other");
    EditorModel& m = h.model();
    ASSERT_TRUE(h.loadAndSettle(r));
    ASSERT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::ready);
    const AudioEnvelope analysed = *m.audio().audioEnvelope();
    EXPECT_LT(analysed.duration, 5.5);
    const auto cachedFile = r.folderURL / "waveform.json";
    const auto written = std::filesystem::last_write_time(cachedFile);
    const auto text = readFile(cachedFile);
    ASSERT_TRUE(text.ok());

    ASSERT_TRUE(h.loadAndSettle(other));
    ASSERT_TRUE(h.loadFiles(r));
    // The cache is adopted while the files are taken in, before any analysis could end.
    EXPECT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::ready);
    ASSERT_TRUE(m.audio().audioEnvelope());
    EXPECT_EQ(*m.audio().audioEnvelope(), analysed);
    ASSERT_TRUE(h.waitForPreview());
    backgroundPool().waitForDone();  // an analysis, had one started, would have written by now
    EXPECT_EQ(std::filesystem::last_write_time(cachedFile), written);
    EXPECT_EQ(readFile(cachedFile).value(), *text);
}

// A cache that claims to fit the recording but holds far more hops than its length allows
// is damaged: it is refused by its size, before it is parsed, and the sound analysed again.
TEST(EditorModelTest, ACacheTooLargeForItsRecordingIsAnalysedAgain) {
    ModelHarness h;
    const RecordingSession r = h.makeRecording("swollen");
    const std::vector<float> levels(200'000, -20.0f);
    ASSERT_TRUE(writeWaveformCache(r.folderURL, {AudioEnvelope(50, 4, levels, levels), 4}).ok());
    ASSERT_TRUE(h.loadAndSettle(r));
    EditorModel& m = h.model();
    EXPECT_EQ(m.audio().audioState().kind, AudioTrackState::Kind::ready);
    ASSERT_TRUE(m.audio().audioEnvelope());
    EXPECT_LE(m.audio().audioEnvelope()->peakDB.size(), 4u * 50 + 1);
    backgroundPool().waitForDone();  // the analysis wrote its cache before it posted
    const auto rewritten = readWaveformCache(r.folderURL, 4);
    ASSERT_TRUE(rewritten.ok()) << rewritten.error().message;
    EXPECT_EQ(rewritten->envelope, *m.audio().audioEnvelope());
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
        return !m.preview().isPreparingPreview() && m.preview().filmstrip().size() == 16 &&
               m.audio().audioState().kind == AudioTrackState::Kind::ready;
    }));
    runEventsFor(1);  // what the first recording's work still posts
    EXPECT_EQ(m.preview().filmstrip()[0].size(), QSize(160, 120));
    EXPECT_NEAR(m.audio().audioEnvelope()->duration, 2, 0.1);
    EXPECT_NEAR(m.preview().outputDuration(), 2, 0.05);
    EXPECT_EQ(m.preview().previewComposer()->geometry().srcW, 160);
}

TEST(EditorModelTest, ExportChoicesAndEstimates) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("estimate")));
    EditorModel& m = h.model();
    m.exporter().applyExportPreset(ExportPreset::presets()[2]);  // High: native, 60, HEVC
    EXPECT_EQ(m.exporter().activeExportPreset(), &ExportPreset::presets()[2]);
    EXPECT_EQ(m.notice().statusMessage(), QString("High preset — Native · HEVC"));
    m.exporter().setExportFPS(30);
    EXPECT_EQ(m.exporter().activeExportPreset(), nullptr);
    m.edits().editSettings([](ComposeSettings& s) { s.resolutionCap = 2560; });
    m.exporter().setExportFormat(EditorExport::Format::gif);
    // A GIF is estimated at the 900-pixel canvas it is really drawn at.
    EXPECT_EQ(m.exporter().estimatedSizeString(),
              QString::asprintf("~%.0f MB", 4 * 900.0 * 900 * 9 / 16 * 18 * 0.08 / 1e6));
    EXPECT_EQ(EditorExport::formatFromText("MP4"), EditorExport::Format::mp4);
    EXPECT_FALSE(EditorExport::formatFromText("mp4"));
}

TEST(EditorModelTest, CanvasHandlesFindAndMoveWhatTheyShow) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("canvas")));
    EditorModel& m = h.model();
    m.edits().editSettings([](ComposeSettings& s) { s.zoomSegments.clear(); });
    ASSERT_TRUE(h.waitForPreview());
    m.preview().seek(0.5, true);
    m.edits().addBlurRegion(RedactStyle::blur);
    ASSERT_TRUE(h.waitForPreview());
    const Uuid id = *m.edits().selectedBlurID();
    const auto frames = m.preview().blurFrames();
    ASSERT_EQ(frames.size(), 1u);
    const CanvasRect r = frames[0].rect;
    EXPECT_EQ(m.preview().blurID(QPointF(r.midX(), r.midY())), id);
    EXPECT_EQ(m.preview().blurID(QPointF(r.maxX() + 5, r.maxY() + 5)), id);  // 6 px of slack
    EXPECT_FALSE(m.preview().blurID(QPointF(r.maxX() + 8, r.midY())));

    const BlurRegion before = *m.edits().selectedBlur();
    m.preview().setBlurCanvasRect(id, r);
    EXPECT_NEAR(m.edits().selectedBlur()->x, before.x, 0.01);
    EXPECT_NEAR(m.edits().selectedBlur()->y, before.y, 0.01);
    EXPECT_NEAR(m.edits().selectedBlur()->width, before.width, 0.01);

    m.edits().addText(TextStyle::title);
    ASSERT_TRUE(h.waitForPreview());
    const Uuid text = *m.edits().selectedTextID();
    m.preview().moveText(text, QPointF(0, m.preview().previewComposer()->canvasH()));
    EXPECT_EQ(m.edits().selectedText()->posX, 0);
    EXPECT_EQ(m.edits().selectedText()->posY, 0);

    m.edits().addZoom(1);
    m.edits().setSelectedTarget(QPointF(1.4, -0.2));
    EXPECT_EQ(m.edits().selectedSegment()->targetX, 320);
    EXPECT_EQ(m.edits().selectedSegment()->targetY, 0);
    EXPECT_EQ(m.edits().selectedTargetNorm(), QPointF(1, 0));
    m.edits().ensureFocusFrame();
    EXPECT_TRUE(runEventsUntil([&] { return !m.edits().focusFrame().isNull(); }));
    EXPECT_EQ(m.edits().focusFrame().size(), QSize(320, 240));
}

TEST(EditorModelTest, PlaybackControls) {
    ModelHarness h;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("playback")));
    EditorModel& m = h.model();
    m.preview().seek(-5, true);
    EXPECT_EQ(m.preview().currentTime(), 0);
    m.preview().seek(100, false);
    EXPECT_NEAR(m.preview().currentTime(), m.preview().outputDuration(), 1e-9);
    for (int i = 0; i < 30; ++i)
        m.preview().seek(i * 0.1, false);
    EXPECT_TRUE(
        runEventsUntil([&] { return std::abs(m.preview().player().currentTime() - 2.9) < 0.04; }));

    bool arrived = false;
    m.preview().seekExactly(1.25, [&] { arrived = true; });
    EXPECT_TRUE(runEventsUntil([&] { return arrived; }));
    EXPECT_NEAR(m.preview().player().currentTime(), 1.25, 1e-6);

    m.preview().stepFrame(-3);
    EXPECT_FALSE(m.preview().isPlaying());
    EXPECT_TRUE(
        runEventsUntil([&] { return std::abs(m.preview().player().currentTime() - 1.2) < 0.02; }));

    m.preview().seek(m.preview().outputDuration(), true);
    m.preview().togglePlayback();  // at the end: starts again from 0
    EXPECT_TRUE(runEventsUntil([&] { return m.preview().isPlaying(); }));
    EXPECT_LT(m.preview().currentTime(), m.preview().outputDuration() - 0.5);
    m.preview().togglePlayback();
    EXPECT_TRUE(runEventsUntil([&] { return !m.preview().isPlaying(); }));

    // Playing through the end starts again from the beginning and keeps playing.
    m.preview().seek(m.preview().outputDuration() - 0.3, true);
    m.preview().togglePlayback();
    EXPECT_TRUE(
        runEventsUntil([&] { return m.preview().isPlaying() && m.preview().currentTime() < 0.2; }));
    m.preview().togglePlayback();
    EXPECT_TRUE(runEventsUntil([&] { return !m.preview().isPlaying(); }));

    VoiceoverPhase recording;
    recording.kind = VoiceoverPhase::Kind::recording;
    h.voice().setPhase(recording);
    m.preview().togglePlayback();
    EXPECT_EQ(h.voice().finishes, 1);
    EXPECT_FALSE(m.preview().isPlaying());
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
    m.preview().seek(1, true);
    auto readsProxy = [&] {
        const auto& item = m.preview().player().currentItem();
        return item && item->videoComposition &&
               item->videoComposition->reducedSources.contains(movie);
    };
    ASSERT_TRUE(runEventsUntil(readsProxy, 240)) << "the preview never read a copy";
    EXPECT_EQ(media::PreviewProxy::usable(movie),
              m.preview().player().currentItem()->videoComposition->reducedSources.at(movie));
    EXPECT_EQ(m.preview().currentTime(), 1) << "the switch to the copy moved the playhead";
    EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST(EditorModelTest, TheRecordingIsAsLongAsItsMovieWhateverItsFilesClaim) {
    struct Case {
        const char* name;
        const char* events;  // the event log beside the 2 s movie
        const char* edit;    // "edit.json", or nothing
        double duration;     // the recording's length as opened
        double outputDuration;
    };
    const char* const kClaimsMillions =
        R"({"meta":{"pixelWidth":320,"pixelHeight":240,"scale":1,"duration":10000000,)"
        R"("createdAt":787000000.5},"samples":[{"t":0.5,"x":10,"y":20}],"clicks":[]})";
    const char* const kClaimsAFrameMore =
        R"({"meta":{"pixelWidth":320,"pixelHeight":240,"scale":1,"duration":2.2,)"
        R"("createdAt":787000000.5},"samples":[{"t":0.5,"x":10,"y":20}],"clicks":[]})";
    const char* const kAsStored =
        R"({"meta":{"pixelWidth":320,"pixelHeight":240,"scale":1,)"
        R"("duration":2,"createdAt":787000000.5},"samples":[],"clicks":[]})";
    const Case cases[] = {
        {"a log claiming ten million seconds", kClaimsMillions, nullptr, 2, 2},
        {"a log a little longer than its movie", kClaimsAFrameMore, nullptr, 2.2, 2.2},
        {"a range over every number", kAsStored,
         R"({"zoomEnabled":false,"zoomSegments":[],"keptRanges":[{"id":)"
         R"("00000000-0000-4000-8000-000000000002","start":-1e308,"end":1e308}]})",
         2, 2},
        {"a range before the start beside the whole", kAsStored,
         R"({"zoomEnabled":false,"zoomSegments":[],"keptRanges":[{"id":)"
         R"("00000000-0000-4000-8000-000000000001","start":-10,"end":-1},{"id":)"
         R"("00000000-0000-4000-8000-000000000002","start":0,"end":2}]})",
         2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        testing::RecordingSpec spec = ModelHarness::defaultSpec();
        spec.capture.duration = 2;
        const RecordingSession r = h.makeRecording("claims", spec);
        writeText(r.folderURL / "events.json", c.events);
        if (c.edit)
            writeText(r.folderURL / "edit.json", c.edit);
        ASSERT_TRUE(h.loadAndSettle(r));
        EditorModel& m = h.model();
        EXPECT_FALSE(m.loadError());
        EXPECT_NEAR(m.sourceDuration(), c.duration, 1e-3);
        EXPECT_NEAR(m.preview().outputDuration(), c.outputDuration, 0.05);
        for (const KeptRange& range : m.edits().keptRanges()) {
            EXPECT_GE(range.start, 0);
            EXPECT_LE(range.end, c.duration);
        }
        ASSERT_TRUE(m.preview().previewComposer());
    }
}

}  // namespace
}  // namespace vm
