#pragma once

#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/voiceover_segment.h"
#include "timeline/audio_envelope.h"

namespace vm {

// Where a narration take stands.
struct VoiceoverPhase {
    enum class Kind { idle, preparing, countdown, recording, finishing };
    Kind kind = Kind::idle;
    int countdown = 0;                   // countdown: the number shown
    double recordingStart = 0;           // recording: output seconds
    std::optional<double> recordingEnd;  // recording: a fixed end, output seconds

    bool isIdle() const { return kind == Kind::idle; }
    bool isRecording() const { return kind == Kind::recording; }
    bool operator==(const VoiceoverPhase&) const = default;
};

// What the editor model needs of its narration controller, which records takes against
// the playing preview and keeps the takes' level envelopes. The model makes exactly one
// while it is built (EditorModel's factory) and keeps it for its life; the controller may
// call into the model's parts (the preview's waitForPreviewToSettle and seekExactly, the
// edit session's operations, …). Main thread only.
class VoiceoverController : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    virtual VoiceoverPhase phase() const = 0;
    // Level envelopes of the narration files loaded so far, keyed by the segment's `file`
    // ("voiceover/<name>").
    virtual const std::map<std::string, AudioEnvelope>& envelopes() const = 0;
    // True from a take's playback set-up until the take ends in any way: meanwhile the
    // preview rebuild must not replace the player's item.
    virtual bool pinsPlayerItem() const = 0;

    // Abandons a take being prepared or recorded and forgets the envelopes, the missing
    // files and the narration notice. Called before another recording is loaded.
    virtual void reset() = 0;
    // Drops a take being prepared, counted down or recorded without a word (the editing
    // screen going away); the envelopes and the missing files stay.
    virtual void abandonTake() = 0;
    // Throws away a take being prepared, counted down or recorded and says "Voiceover
    // cancelled"; nothing at other times.
    virtual void cancelRecording() = 0;
    // The edit's narration segments changed (load, undo, redo): find the missing files and
    // load the envelopes of the others in the background.
    virtual void refreshTakes(const std::vector<VoiceoverSegment>& segments) = 0;
    // Every playhead time in output seconds; a take without a fixed end finishes near the
    // end of the video.
    virtual void playheadMoved(double outputTime) = 0;
    // Ends the take being recorded and places it in the edit.
    virtual void finishRecording() = 0;

  signals:
    void phaseChanged();
    void envelopesChanged();
};

}  // namespace vm
