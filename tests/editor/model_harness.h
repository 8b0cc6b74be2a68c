#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

#include "editor/editor_model.h"
#include "editor/narration_controller.h"
#include "editor/voiceover_controller.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/recording_session.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"

namespace vm::testing {

// A narration controller the test steers: its phase, whether it pins the player's item,
// and what the model told it.
class ScriptedVoice : public VoiceoverController {
  public:
    VoiceoverPhase phase() const override { return phase_; }
    const std::map<std::string, AudioEnvelope>& envelopes() const override { return envelopes_; }
    bool pinsPlayerItem() const override { return pins_; }
    void reset() override { ++resets; }
    void abandonTake() override { ++abandons; }
    void cancelRecording() override { ++cancels; }
    void refreshTakes(const std::vector<VoiceoverSegment>& segments) override {
        refreshed = segments;
        ++refreshes;
    }
    void playheadMoved(double) override {}
    void finishRecording() override {
        ++finishes;
        setPhase({});
    }

    void setPhase(VoiceoverPhase phase) {
        phase_ = phase;
        emit phaseChanged();
    }
    void setPins(bool pins) { pins_ = pins; }

    int resets = 0;
    int abandons = 0;
    int cancels = 0;
    int refreshes = 0;
    int finishes = 0;
    std::vector<VoiceoverSegment> refreshed;

  private:
    VoiceoverPhase phase_;
    std::map<std::string, AudioEnvelope> envelopes_;
    bool pins_ = false;
};

// One model over preferences of the test's own, with recordings made in a temporary
// folder and the reveal of finished exports recorded instead of shown. Its narration
// controller is a ScriptedVoice, or the real one (narration()) when asked.
class ModelHarness {
  public:
    enum class Narration { scripted, real };
    explicit ModelHarness(Narration narration = Narration::scripted);
    ~ModelHarness();

    // A recording folder `name` made from `spec` (a 4 s, 320 × 240 movie with a tone and
    // six clicks when none is given).
    RecordingSession makeRecording(const std::string& name, RecordingSpec spec = defaultSpec());
    static RecordingSpec defaultSpec();

    EditorModel& model() { return *model_; }
    ScriptedVoice& voice() { return *voice_; }
    NarrationController& narration() { return *narration_; }
    Preferences& preferences() { return *preferences_; }
    const std::filesystem::path& root() const { return dir_.path(); }

    // Loads and waits until the preview is installed, the filmstrip made and the audio
    // analysed. Returns whether all three happened.
    bool loadAndSettle(const RecordingSession& session);
    // Loads and waits until the recording's files are read (its event log is in, or the
    // load failed). Returns whether that happened.
    bool loadFiles(const RecordingSession& session);
    bool waitForPreview();

    std::vector<std::filesystem::path> revealed;

  private:
    TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    ScriptedVoice* voice_ = nullptr;
    NarrationController* narration_ = nullptr;
    std::unique_ptr<EditorModel> model_;
};

}  // namespace vm::testing
