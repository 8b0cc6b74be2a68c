#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/uuid.h"
#include "capture/voiceover_recorder.h"
#include "editor/voiceover_controller.h"
#include "models/voiceover_segment.h"
#include "timeline/voiceover_placement.h"

class QTimer;

namespace vm {

class EditSession;
class EditorExport;
class EditorPreview;
class StatusNotice;
class VoiceoverRecorder;

// A stretch of output time in which the recording's own audio plays at `level` (0 … 1)
// because narration lowers or replaces it.
struct ReplacedAudioSpan {
    double outputStart = 0;
    double outputEnd = 0;
    double level = 0;
    bool operator==(const ReplacedAudioSpan&) const = default;
};

// The editor's narration: records takes from the microphone while the preview plays the
// edited video (countdown 3, 2, 1; playback started at a known host instant with its own
// sound muted), places finished takes and imported audio over the clips that play at
// normal speed, edits the narration segments, and keeps the narration files' envelopes and
// the list of files that are missing.
//
// The narration part of the editor model: the narration lane and bar talk to it (and read
// the segments from the edit session). It is handed the parts of the model it works with:
// the edit session (segments, clips, the open recording), the preview it plays the take
// against, the export (no take while one runs) and the status notice. Main thread only;
// made by the editor model's factory, and never outlives those parts. The microphone's
// start, stop and cancel run on the background pool and come back as queued calls; every
// step of a take checks the attempt token, so a cancel, an abandon or a newer take makes the
// steps still under way of an older one change nothing.
class NarrationController final : public VoiceoverController {
    Q_OBJECT

  public:
    static constexpr double kCountdownStep = 0.8;   // seconds per countdown digit
    static constexpr double kPlaybackLead = 0.060;  // playback starts this far after now

    NarrationController(EditSession& edits, EditorPreview& preview, const EditorExport& exporter,
                        StatusNotice& statusNotice);
    ~NarrationController() override;

    // VoiceoverController
    VoiceoverPhase phase() const override { return phase_; }
    const std::map<std::string, AudioEnvelope>& envelopes() const override { return envelopes_; }
    bool pinsPlayerItem() const override { return pinsPlayerItem_; }
    void reset() override;
    void refreshTakes(const std::vector<VoiceoverSegment>& segments) override;
    void playheadMoved(double outputTime) override;
    void finishRecording() override;

    // Published (changed() follows each change).
    float inputLevel() const { return inputLevel_; }
    const std::set<std::string>& missingFiles() const { return missingFiles_; }
    const std::optional<QString>& notice() const { return notice_; }

    // Takes. startRecording records at the playhead, or over the selected narration segment
    // (replacing it); cancelRecording discards a take being prepared, counted down or
    // recorded; abandonTake drops any take silently (the window going away).
    void startRecording();
    void cancelRecording() override;
    void abandonTake() override;

    // Places the audio file `file` at the playhead (the window asks for it).
    void importAudioFile(const std::filesystem::path& file);

    // Narration edits of the edit session: each is one undo step and saves the edit.
    void insertVoiceovers(const std::vector<VoiceoverSegment>& segments,
                          const std::optional<Uuid>& replacing);
    void addMuteAtPlayhead();
    void setVoiceOriginalVolume(const Uuid& id, double volume);
    // Where the recording's own audio is lowered or silenced, in output time.
    std::vector<ReplacedAudioSpan> replacedAudioSpans() const;

    // The meter's value of a microphone peak: the top 48 dB, 0 … 1.
    static float meterLevel(float peak);

  signals:
    void changed();
    // A take could not open the microphone: access was refused, none is connected (the
    // server's default input is only an output's monitor), or the sound server could not be
    // reached or refused the stream. The take has already ended, and the window tells the
    // user with the microphone alert.
    void microphoneRefused(vm::VoiceoverRecorder::MicrophoneRefusal why);

  private:
    void runRecording(const Uuid& token, double start, std::optional<double> end);
    void launchRecorder(const Uuid& token, double start, std::optional<double> end,
                        const std::filesystem::path& path, const std::string& file);
    void countDown(const Uuid& token, int digit, double start, std::optional<double> end);
    void beginPlayback(const Uuid& token, double start, std::optional<double> end);
    void commit(const std::optional<VoiceoverPlanner::RecordedTake>& take, const std::string& file,
                const std::optional<Uuid>& replacing, double outputStart, double outputEnd,
                double playHost);
    void endFlow();
    void noteShownFrom(double host);
    double medianShownFrom() const;
    void reset(const Uuid& token);
    void stopPlayback();
    void onInterruption();
    void show(const QString& text);
    void setPhase(VoiceoverPhase phase);
    void setInputLevel(float level);
    void loadEnvelope(const std::string& file, std::optional<double> duration);
    // Cancels `recorder`'s take off the main thread.
    static void discardInBackground(std::shared_ptr<VoiceoverRecorder> recorder);
    std::optional<std::filesystem::path> recordingFolder() const;

    EditSession& edits_;
    EditorPreview& preview_;
    const EditorExport& exporter_;
    StatusNotice& statusNotice_;
    VoiceoverPhase phase_;
    float inputLevel_ = 0;
    std::map<std::string, AudioEnvelope> envelopes_;
    std::set<std::string> missingFiles_;
    std::optional<QString> notice_;
    bool pinsPlayerItem_ = false;
    std::shared_ptr<VoiceoverRecorder> recorder_;
    std::optional<std::string> takeFile_;
    std::optional<Uuid> replacingID_;
    double playHost_ = 0;
    // Estimates of the host instant at which the take's start was shown (the newest ten
    // minutes of 1/30 s reports), and the player time reported last.
    static constexpr size_t kShownFromSamples = 18000;
    std::deque<double> shownFromSamples_;
    std::optional<double> lastReportedTime_;
    Uuid attempt_ = Uuid::random();
    std::optional<uint64_t> boundaryObserver_;
    std::optional<uint64_t> endObserver_;
    // Envelope loads in flight, by file: the newest load and its stop switch.
    struct EnvelopeLoad {
        uint64_t generation = 0;
        std::stop_source stop;
    };
    std::map<std::string, EnvelopeLoad> envelopeLoads_;
    uint64_t envelopeGeneration_ = 0;
    QTimer* noticeTimer_ = nullptr;
};

}  // namespace vm
