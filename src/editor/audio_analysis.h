#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "editor/open_recording.h"
#include "timeline/audio_envelope.h"
#include "timeline/silence_detector.h"

namespace vm {

class EditSession;
class Preferences;
class VoiceoverController;

// State of the recording's audio analysis, as the audio row shows it.
struct AudioTrackState {
    enum class Kind { analyzing, ready, silent, noAudio, failed };
    Kind kind = Kind::analyzing;
    double progress = 0;  // analyzing: 0 … 1
    bool operator==(const AudioTrackState&) const = default;
};

// The open recording's audio analysis: its level envelope (read from the "waveform.json"
// cache or analysed in the background and cached), and the silence plan over the edit's
// clips and narration, with the options of silence removal. Part of the editor model.
// Main thread; the analysis runs on the background pool and is stopped when another
// recording opens or the part goes.
//
// New silence options recompute the plan and store the shortest pause and the padding in
// the preferences; new clips recompute it while the silence panel shows.
class AudioAnalysis : public QObject {
    Q_OBJECT

  public:
    // `recording`, `edits` and `preferences` must outlive the analysis; `seek` moves the
    // playhead (output seconds, precise).
    AudioAnalysis(const OpenRecording& recording, EditSession& edits, Preferences& preferences,
                  std::function<void(double time, bool precise)> seek, QObject* parent = nullptr);
    ~AudioAnalysis() override;

    // The narration controller whose take envelopes count in the silence plan; none: a
    // narrated stretch counts at full level.
    void setVoice(VoiceoverController* voice) { voice_ = voice; }

    // --- State (changed() follows every change)
    const std::optional<AudioEnvelope>& audioEnvelope() const { return envelope_; }
    const AudioTrackState& audioState() const { return state_; }
    bool showSilencePanel() const { return showSilencePanel_; }
    void setShowSilencePanel(bool show);
    const SilenceOptions& silenceOptions() const { return silenceOptions_; }
    void setSilenceOptions(const SilenceOptions& options);
    const std::optional<SilencePlan>& silencePlan() const { return silencePlan_; }

    // --- Silence removal
    void recomputeSilencePlan();
    bool canRemoveSilence() const;
    std::vector<SilenceSpan> silencePreviewCuts() const;
    // Keeps the plan's clips as one edit, closes the panel and plays from the start.
    void applySilencePlan();

    // --- For the editor model
    // Another recording is being opened: the analysis stops, no envelope, no plan, the
    // panel closed. Says nothing.
    void clear();
    // The open recording failed to open. Says nothing.
    void fail() { state_ = {AudioTrackState::Kind::failed, 0}; }
    // The recording's files are read: reads the cache or starts the analysis.
    void analyze();
    // The edit's clips changed.
    void clipsChanged();

  signals:
    void changed();

  private:
    void readStoredSilenceOptions();
    void stop();
    void adopt(const AudioEnvelope& envelope);

    const OpenRecording& recording_;
    EditSession& edits_;
    Preferences& preferences_;
    std::function<void(double, bool)> seek_;
    VoiceoverController* voice_ = nullptr;
    std::optional<AudioEnvelope> envelope_;
    AudioTrackState state_;
    bool showSilencePanel_ = false;
    SilenceOptions silenceOptions_;
    std::optional<SilencePlan> silencePlan_;
    std::optional<std::stop_source> stop_;  // the running analysis
};

}  // namespace vm
