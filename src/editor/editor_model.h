#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "editor/audio_analysis.h"
#include "editor/edit_session.h"
#include "editor/editor_export.h"
#include "editor/editor_preview.h"
#include "editor/open_recording.h"
#include "editor/status_notice.h"
#include "editor/voiceover_controller.h"
#include "models/recording_session.h"

namespace vm {

class Preferences;

// The editor window's state: the open recording and the parts that work on it, each with
// its own small interface and each given to the views that use it:
// - edits(): the edit session (document, selections, undo, saving; EditGesture),
// - preview(): the player, the debounced rebuild, the proxy, the playhead,
// - audio(): the audio analysis and the silence plan,
// - exporter(): the export choices and the export thread,
// - voice(): the narration controller,
// and the status notice they share. The model opens recordings and wires the parts: a
// change of the document schedules a preview rebuild (and, for the clips, a new silence
// plan while the silence panel shows), an undo hands the narration its segments, a new
// recording clears each part. It draws nothing.
//
// Main thread only. Background work (filmstrip, audio analysis, preview builds, export)
// runs on the background pool or threads of its own and comes back as queued calls, dropped
// when its part is gone or the open recording has changed since.
class EditorModel : public QObject {
    Q_OBJECT

  public:
    // Makes the narration controller of a new model; called once, while the model is built.
    using VoiceoverFactory = std::function<std::unique_ptr<VoiceoverController>(EditorModel&)>;

    // `preferences` must outlive the model. Without a factory the model has no narration
    // controller, and narration counts as idle.
    explicit EditorModel(Preferences& preferences, const VoiceoverFactory& makeVoice = {},
                         QObject* parent = nullptr);
    ~EditorModel() override;

    // --- The parts
    EditSession& edits() { return *edits_; }
    const EditSession& edits() const { return *edits_; }
    EditorPreview& preview() { return *preview_; }
    const EditorPreview& preview() const { return *preview_; }
    AudioAnalysis& audio() { return *audio_; }
    const AudioAnalysis& audio() const { return *audio_; }
    EditorExport& exporter() { return *exporter_; }
    const EditorExport& exporter() const { return *exporter_; }
    // The narration controller; null for a model made without one.
    VoiceoverController* voice() const { return voice_.get(); }
    StatusNotice& notice() { return *notice_; }
    const StatusNotice& notice() const { return *notice_; }

    // --- The open recording (changed() follows every change of the model or a part)
    const std::optional<RecordingSession>& session() const { return recording_.session; }
    // The open recording's event log; null before a recording opened or after a failed open.
    const EventsFile* events() const { return recording_.events.get(); }
    double sourceDuration() const { return recording_.sourceDuration; }
    const std::optional<QString>& loadError() const { return loadError_; }

    // Opens a recording: nothing when its folder is already open. Lets go of the one open
    // before at once (no event log, no preview, the preview preparing) and reads the files
    // in the background; back on the main thread, unless another load came since, it
    // takes "events.json" (when that fails: loadError, audio failed, no preview; nothing
    // is saved until a recording opens), then "edit.json" over the default look (none or
    // damaged: a new edit with automatic zooms and one clip, deleting no narration file:
    // only an edit that was read decides which narration files are orphans), and starts
    // the filmstrip, the audio analysis and the preview build. events() tells when the log
    // is in, loadError() when it failed.
    void load(const RecordingSession& session);
    // Waits until every saved edit is on disk (before quitting; loading waits by itself).
    void waitForSaves() { edits_->waitForSaves(); }
    // Before the application quits: the running export is ended (EditorExport::endExport)
    // and every saved edit is on disk when this returns.
    void finishForQuit();

  signals:
    void changed();

  private:
    struct OpenedFiles;

    bool narrationIdle() const;
    // The rest of load() on the main thread, with the files read.
    void finishLoad(OpenedFiles opened);
    // Says changed() for every part, each having been changed silently by a load.
    void announceParts();

    OpenRecording recording_;
    std::optional<QString> loadError_;
    // The parts, in the order they are made; each later one may use the earlier ones.
    std::unique_ptr<StatusNotice> notice_;
    std::unique_ptr<EditSession> edits_;
    std::unique_ptr<EditorPreview> preview_;
    std::unique_ptr<AudioAnalysis> audio_;
    std::unique_ptr<EditorExport> exporter_;
    std::unique_ptr<VoiceoverController> voice_;
};

}  // namespace vm
