#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "editor/narration_controller.h"
#include "media/audio_reader.h"
#include "media/movie_writer.h"
#include "media/player/playback_clock.h"
#include "media/player/player.h"
#include "model_harness.h"
#include "models/edit_document.h"
#include "support/pulse_sources.h"
#include "timeline/clip_map.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using Kind = VoiceoverPhase::Kind;
using testing::ModelHarness;
using testing::runEventsFor;
using testing::runEventsUntil;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// An audio file of `seconds` of a quiet tone.
void writeAudioFile(const fs::path& path, double seconds) {
    fs::create_directories(path.parent_path());
    media::MovieWriterSettings settings;
    settings.container = media::Container::m4a;
    settings.audio.push_back({48000, 1, 128000});
    auto writer = media::MovieWriter::create(path, settings);
    ASSERT_TRUE(writer);
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * float(std::sin(2 * M_PI * 330 * double(i) / 48000));
    ASSERT_TRUE(writer->writeAudio(0, samples.data(), int64_t(samples.size())));
    ASSERT_TRUE(writer->finish());
}

// A microphone that delivers sound as it happens: a pipe source, the default input while
// it lives, fed with silence (and clicks on request) once feed() is called. Feed it only
// once a take reads it: what waits in the pipe would arrive late.
struct PipeMicrophone {
    explicit PipeMicrophone(const fs::path& folder)
        : fifo(folder / "microphone"),
          module(testing::pipeSourceModule("vellomark_narration_mic", fifo)),
          input("vellomark_narration_mic") {}
    void feed() { feeder.emplace(fifo); }
    // The source goes away (after the feeding stops: writing to a pipe nobody reads fails).
    void unplug() {
        feeder.reset();
        module.unload();
    }

    fs::path fifo;
    testing::LoadedModule module;
    testing::DefaultInput input;
    std::optional<testing::ClickFeeder> feeder;
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

class NarrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::soundServerConfigured())
            GTEST_SKIP() << "no sound server configured";
    }
    // Opens a recording of `seconds` and waits until it can be narrated.
    RecordingSession open(const std::string& name, double seconds = 4) {
        testing::RecordingSpec spec = ModelHarness::defaultSpec();
        spec.capture.duration = seconds;
        RecordingSession recording = h.makeRecording(name, spec);
        EXPECT_TRUE(h.loadAndSettle(recording));
        return recording;
    }
    NarrationController& voice() { return h.narration(); }
    // Waits until the preview has played to `time` (its clock waits for the sound device,
    // which can take a moment to start on a busy machine).
    bool playedPast(double time) {
        return runEventsUntil([&] { return h.model().preview().player().currentTime() >= time; });
    }
    bool waitForPhase(Kind kind, double limit = 20) {
        return runEventsUntil([&] { return voice().phase().kind == kind; }, limit);
    }

    ModelHarness h{ModelHarness::Narration::real};
};

// The take's click, fed to the microphone at a known moment, lands where the playhead was
// at that moment.
TEST_F(NarrationTest, ATakeIsPlacedWhereThePlayheadWasWhenItWasSpoken) {
    PipeMicrophone mic(h.root());
    ASSERT_TRUE(mic.module.loaded());
    RecordingSession recording = open("sync", 6);
    EditorModel& m = h.model();
    m.preview().seek(0.5, true);
    runEventsFor(0.2);

    voice().startRecording();
    EXPECT_EQ(voice().phase().kind, Kind::preparing);
    ASSERT_TRUE(waitForPhase(Kind::countdown));
    EXPECT_EQ(voice().phase().countdown, 3);
    EXPECT_TRUE(voice().pinsPlayerItem());
    mic.feed();
    testing::ClickFeeder& feeder = *mic.feeder;
    ASSERT_TRUE(feeder.ok());
    ASSERT_TRUE(waitForPhase(Kind::recording));
    EXPECT_EQ(voice().phase().recordingStart, 0.5);
    EXPECT_FALSE(voice().phase().recordingEnd);
    EXPECT_TRUE(m.preview().player().isMuted());
    ASSERT_TRUE(playedPast(1.0));

    // Where the playhead stands against the host clock (the host instant at which it was
    // at 0), read many times around the click: the clock follows the sound device in
    // small jumps. Read on until the take ends too: a device held up by a busy machine
    // holds the preview's clock up with it, and a take cannot follow the picture closer
    // than the picture follows itself.
    std::vector<double> aroundClick;
    std::vector<double> wholeTake;
    auto sample = [&](std::vector<double>& into) {
        const double anchor = media::PlaybackClock::hostNow() - m.preview().player().currentTime();
        into.push_back(anchor);
        wholeTake.push_back(anchor);
        return false;
    };
    runEventsUntil([&] { return sample(aroundClick); }, 0.15);
    feeder.click();
    ASSERT_TRUE(runEventsUntil([&] { return sample(aroundClick) || feeder.clickTime() > 0; }));
    runEventsUntil([&] { return sample(aroundClick); }, 0.15);
    const double playheadAtClick = feeder.clickTime() - median(aroundClick);
    std::vector<double> afterClick;
    ASSERT_TRUE(runEventsUntil([&] {
        sample(afterClick);
        return m.preview().player().currentTime() >= 1.4;
    }));
    const double clockShift = std::fabs(median(wholeTake) - median(aroundClick));
    voice().finishRecording();
    EXPECT_EQ(voice().phase().kind, Kind::finishing);
    ASSERT_TRUE(waitForPhase(Kind::idle));
    EXPECT_FALSE(voice().pinsPlayerItem());
    EXPECT_FALSE(m.preview().player().isMuted());
    EXPECT_EQ(voice().notice(), "Voiceover recorded — press Space to hear it");

    const auto& segments = m.edits().settings().voiceovers;
    ASSERT_EQ(segments.size(), 1u);
    const VoiceoverSegment& take = segments[0];
    ASSERT_TRUE(take.file);
    EXPECT_TRUE(take.file->starts_with("voiceover/take-"));
    EXPECT_EQ(m.edits().selectedVoiceID(), take.id);
    EXPECT_GT(take.fileOffset, 2.0) << "the countdown is in the file before playback";
    m.waitForSaves();
    auto saved = readEditDocument(recording.folderURL);
    ASSERT_TRUE(saved && *saved);

    auto reader = media::AudioReader::open(recording.folderURL / *take.file, {48000, 1});
    ASSERT_TRUE(reader);
    const auto frames = int64_t((take.fileOffset + take.end - take.start + 0.5) * 48000);
    std::vector<float> samples(static_cast<size_t>(frames));
    ASSERT_TRUE(reader->read(0, frames, samples.data()));
    size_t loudest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > std::fabs(samples[loudest]))
            loudest = i;
    }
    ASSERT_GT(std::fabs(samples[loudest]), 0.3f);
    const double clickSource = take.start + double(loudest) / 48000 - take.fileOffset;
    ClipMap map(m.edits().keptRanges(), m.sourceDuration());
    auto clickOutput = map.outputTime(clickSource);
    ASSERT_TRUE(clickOutput);
    EXPECT_NEAR(*clickOutput, playheadAtClick, 0.020 + clockShift + feeder.lateness())
        << "the preview's clock moved " << clockShift << " s against the host clock; the "
        << "test's microphone fell " << feeder.lateness() << " s behind";
    EXPECT_TRUE(runEventsUntil([&] { return voice().envelopes().contains(*take.file); }));
}

TEST_F(NarrationTest, AMicrophoneLostWhileRecordingKeepsTheTakeAndBeforeThatCancels) {
    RecordingSession recording = open("unplugged", 6);
    {
        PipeMicrophone mic(h.root());
        ASSERT_TRUE(mic.module.loaded());
        h.model().preview().seek(0.5, true);
        voice().startRecording();
        ASSERT_TRUE(waitForPhase(Kind::countdown));
        mic.feed();
        ASSERT_TRUE(waitForPhase(Kind::recording));
        ASSERT_TRUE(playedPast(1.2));
        mic.unplug();
        ASSERT_TRUE(waitForPhase(Kind::idle));
        EXPECT_EQ(voice().notice(), "Voiceover recorded — press Space to hear it");
        ASSERT_EQ(h.model().edits().settings().voiceovers.size(), 1u);
        EXPECT_GT(h.model().edits().settings().voiceovers[0].end, 1.1);
    }
    {
        PipeMicrophone mic(h.root());
        ASSERT_TRUE(mic.module.loaded());
        h.model().preview().seek(3, true);
        voice().startRecording();
        ASSERT_TRUE(waitForPhase(Kind::countdown));
        mic.feed();
        mic.unplug();
        ASSERT_TRUE(runEventsUntil([&] {
            return voice().notice() == std::optional<QString>("The microphone stopped — try again");
        }));
        EXPECT_EQ(voice().phase().kind, Kind::idle);
        EXPECT_EQ(h.model().edits().settings().voiceovers.size(), 1u);
        EXPECT_TRUE(
            runEventsUntil([&] { return entries(recording.folderURL / "voiceover").size() == 1; }));
    }
}

TEST_F(NarrationTest, CancellingTheCountdownLeavesNoTake) {
    RecordingSession recording = open("cancel");
    voice().startRecording();
    ASSERT_TRUE(waitForPhase(Kind::countdown));
    voice().cancelRecording();
    EXPECT_EQ(voice().phase().kind, Kind::idle);
    EXPECT_EQ(voice().notice(), "Voiceover cancelled");
    EXPECT_FALSE(voice().pinsPlayerItem());
    EXPECT_TRUE(runEventsUntil([&] { return entries(recording.folderURL / "voiceover").empty(); }));
    runEventsFor(2.6);  // the rest of the countdown changes nothing
    EXPECT_EQ(voice().phase().kind, Kind::idle);
    EXPECT_TRUE(h.model().edits().settings().voiceovers.empty());
}

// A microphone that cannot be opened is the window's alert: the controller says so once
// and shows no notice of its own.
TEST_F(NarrationTest, WithoutAMicrophoneNothingIsRecorded) {
    testing::DefaultInput monitor("vellomark_null.monitor");
    RecordingSession recording = open("no-mic");
    int refusals = 0;
    std::optional<VoiceoverRecorder::MicrophoneRefusal> why;
    QObject::connect(&voice(), &NarrationController::microphoneRefused,
                     [&](VoiceoverRecorder::MicrophoneRefusal refusal) {
                         ++refusals;
                         why = refusal;
                     });
    voice().startRecording();
    ASSERT_TRUE(runEventsUntil([&] { return refusals > 0; }));
    runEventsFor(0.2);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(why, VoiceoverRecorder::MicrophoneRefusal::noMicrophone)
        << "no microphone, rather than a refusal";
    EXPECT_FALSE(voice().notice());
    EXPECT_EQ(voice().phase().kind, Kind::idle);
    EXPECT_FALSE(voice().pinsPlayerItem());
    EXPECT_TRUE(runEventsUntil([&] { return entries(recording.folderURL / "voiceover").empty(); }));
}

TEST_F(NarrationTest, RefusesToStartWhereNothingCanBeNarrated) {
    open("refusals");
    EditorModel& m = h.model();
    m.preview().seek(m.preview().outputDuration() - 0.2, true);
    voice().startRecording();
    EXPECT_EQ(voice().phase().kind, Kind::idle);
    EXPECT_EQ(voice().notice(), "Move the playhead to where the new narration should start");

    // A mute section lying wholly in a cut.
    m.preview().seek(0, true);
    KeptRange first = m.edits().keptRanges()[0];
    KeptRange kept = first;
    kept.end = 1;
    KeptRange rest = first;
    rest.id = Uuid::random();
    rest.start = 2;
    m.edits().editClips({kept, rest});
    VoiceoverSegment mute{Uuid::random(), 1.2, 1.8, std::nullopt, 0, std::nullopt, 1, 0};
    voice().insertVoiceovers({mute}, std::nullopt);
    EXPECT_EQ(m.edits().selectedVoiceID(), mute.id);
    voice().startRecording();
    EXPECT_EQ(voice().phase().kind, Kind::idle);
    EXPECT_EQ(voice().notice(), "That section was cut out of the video");
}

TEST_F(NarrationTest, ATakeOverASpedUpClipIsRefusedAndLeavesNoFile) {
    RecordingSession recording = open("fast");
    EditorModel& m = h.model();
    KeptRange fast = m.edits().keptRanges()[0];
    fast.speed = 2.0;
    m.edits().editClips({fast});
    ASSERT_TRUE(h.waitForPreview());
    m.preview().seek(0.2, true);
    voice().startRecording();
    ASSERT_TRUE(waitForPhase(Kind::recording));
    ASSERT_TRUE(playedPast(1.0));
    voice().finishRecording();
    ASSERT_TRUE(waitForPhase(Kind::idle));
    EXPECT_EQ(voice().notice(), "Sped-up clips are silent — set the clip to 1× to narrate over it");
    EXPECT_TRUE(m.edits().settings().voiceovers.empty());
    EXPECT_TRUE(entries(recording.folderURL / "voiceover").empty());
}

TEST_F(NarrationTest, AnImportIsCopiedAndPlacedUpToTheEndOfTheVideo) {
    RecordingSession recording = open("import", 10);
    EditorModel& m = h.model();
    const fs::path chosen = h.root() / "Intro.M4A";
    writeAudioFile(chosen, 8);
    m.preview().seek(5, true);
    voice().importAudioFile(chosen);
    ASSERT_TRUE(runEventsUntil([&] { return !m.edits().settings().voiceovers.empty(); }));
    const VoiceoverSegment placed = m.edits().settings().voiceovers[0];
    EXPECT_NEAR(placed.start, 5, 0.02);
    EXPECT_NEAR(placed.end, 10, 0.02);
    EXPECT_EQ(placed.fileOffset, 0);
    EXPECT_EQ(placed.originalVolume, 0);
    ASSERT_TRUE(placed.file);
    EXPECT_TRUE(placed.file->starts_with("voiceover/import-"));
    EXPECT_TRUE(placed.file->ends_with(".m4a"));
    EXPECT_TRUE(fs::exists(recording.folderURL / *placed.file));
    EXPECT_EQ(voice().notice(), "Placed “Intro” at the playhead");
    auto spans = voice().replacedAudioSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].outputStart, 5, 0.02);
    EXPECT_EQ(spans[0].level, 0);

    // Undo takes the narration away; the file stays until the recording is next opened,
    // and then goes, since the saved edit no longer names it.
    m.edits().undo();
    EXPECT_TRUE(m.edits().settings().voiceovers.empty());
    EXPECT_TRUE(voice().replacedAudioSpans().empty());
    EXPECT_TRUE(fs::exists(recording.folderURL / *placed.file));
    m.waitForSaves();
    ModelHarness other{ModelHarness::Narration::real};
    ASSERT_TRUE(other.loadFiles(recording));
    EXPECT_FALSE(fs::exists(recording.folderURL / *placed.file));

    const fs::path text = h.root() / "notes.txt";
    std::ofstream(text) << "not sound";
    voice().importAudioFile(text);
    ASSERT_TRUE(runEventsUntil([&] {
        return voice().notice() ==
               std::optional<QString>("That file has no audio Vellomark can read");
    }));
}

TEST_F(NarrationTest, MuteSectionsAndTheOriginalAudioLevel) {
    open("mute");
    EditorModel& m = h.model();
    m.preview().seek(1, true);
    voice().addMuteAtPlayhead();
    ASSERT_EQ(m.edits().settings().voiceovers.size(), 1u);
    const VoiceoverSegment mute = m.edits().settings().voiceovers[0];
    EXPECT_NEAR(mute.start, 1, 1e-6);
    EXPECT_NEAR(mute.end, 4, 1e-6) << "three seconds, inside the clip";
    EXPECT_FALSE(mute.file);
    EXPECT_EQ(mute.originalVolume, 0);
    EXPECT_EQ(m.notice().statusMessage(),
              "Section muted — drag its edges over the part to replace, then Record Here");

    voice().setVoiceOriginalVolume(mute.id, 0.25);
    EXPECT_EQ(m.edits().settings().voiceovers[0].originalVolume, 0.25);
    auto spans = voice().replacedAudioSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].level, 0.25);
    m.edits().undo();
    EXPECT_EQ(m.edits().settings().voiceovers[0].originalVolume, 0);
}

TEST_F(NarrationTest, MissingFilesAreListedAndReadableOnesGetEnvelopes) {
    RecordingSession recording = open("envelopes");
    writeAudioFile(recording.folderURL / "voiceover" / "take-A.m4a", 1);
    std::vector<VoiceoverSegment> segments{
        {Uuid::random(), 0, 1, "voiceover/take-A.m4a", 0, 1.0, 1, 0},
        {Uuid::random(), 1, 2, "voiceover/take-GONE.m4a", 0, 1.0, 1, 0},
        {Uuid::random(), 2, 3, "../outside.m4a", 0, 1.0, 1, 0},
    };
    voice().refreshTakes(segments);
    EXPECT_EQ(voice().missingFiles(),
              (std::set<std::string>{"voiceover/take-GONE.m4a", "../outside.m4a"}));
    ASSERT_TRUE(
        runEventsUntil([&] { return voice().envelopes().contains("voiceover/take-A.m4a"); }));
    EXPECT_EQ(voice().envelopes().size(), 1u);
    voice().reset();
    EXPECT_TRUE(voice().envelopes().empty());
    EXPECT_TRUE(voice().missingFiles().empty());
}

TEST(NarrationMeter, ShowsTheTop48Decibels) {
    EXPECT_EQ(NarrationController::meterLevel(1), 1);
    EXPECT_EQ(NarrationController::meterLevel(2), 1);
    EXPECT_NEAR(NarrationController::meterLevel(0.5f), (20 * std::log10(0.5) + 48) / 48, 1e-6);
    EXPECT_EQ(NarrationController::meterLevel(0.001f), 0);
    EXPECT_EQ(NarrationController::meterLevel(0), 0);
    EXPECT_EQ(NarrationController::meterLevel(-1), 0);
    EXPECT_EQ(NarrationController::meterLevel(std::nanf("")), 0);
}

}  // namespace
}  // namespace vm
