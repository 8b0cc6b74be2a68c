#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/error.h"
#include "editor/chase_seek.h"
#include "editor/edit_saver.h"
#include "editor/undo_history.h"
#include "editor/voiceover_controller.h"
#include "media/composition_video_reader.h"
#include "media/preview_proxy.h"
#include "models/edit_segments.h"
#include "models/events_file.h"
#include "models/kept_range.h"
#include "models/recording_session.h"
#include "render/canvas_rect.h"
#include "render/compose_settings.h"
#include "render/export_preset.h"
#include "render/style_preset.h"
#include "timeline/audio_envelope.h"
#include "timeline/clip_composition_builder.h"
#include "timeline/silence_detector.h"

class QTimer;

namespace vm {

class FrameComposer;
class Preferences;
struct PreviewBuild;
struct ExportControl;
namespace media {
class Player;
}

// State of the recording's audio analysis, as the audio row shows it.
struct AudioTrackState {
    enum class Kind { analyzing, ready, silent, noAudio, failed };
    Kind kind = Kind::analyzing;
    double progress = 0;  // analyzing: 0 … 1
    bool operator==(const AudioTrackState&) const = default;
};

// The one state object of the editor window: the open recording, its edit with the undo
// history, the preview player, the audio analysis, the export, and every edit operation.
// Windows read its members and call its operations; it draws nothing.
//
// Main thread only. Background work (filmstrip, audio analysis, preview builds, export)
// runs on the global thread pool or threads of its own and comes back as queued calls on
// this object, dropped when the model is gone or the open recording has changed since.
//
// Change rules: a change of `settings`, `keptRanges`, music or music volume schedules one
// preview rebuild 120 ms later (a newer change postpones it); setting one of the six
// selections to an identifier clears the other five; new silence options recompute the
// silence plan and store the shortest pause and the padding in the preferences.
//
// Edits have one door. The document (settings, clips, music volume) changes only through
// the edit operations below, and each runs the undo protocol itself: outside a gesture one
// call is one edit, which takes the undo snapshot of the state before, changes, and saves
// "edit.json", once and in that order; a call that changes nothing takes neither, and the
// music level is saved but never part of a snapshot. A drag
// or typing opens an EditGesture: its first change takes the snapshot, its end saves, and
// its cancel puts back the state before it (history included). Views never snapshot or
// save by themselves.
class EditorModel : public QObject {
    Q_OBJECT

  public:
    enum class ExportFormat { mp4, gif };
    // "MP4" or "GIF": label and identity.
    static QString exportFormatText(ExportFormat format);
    static std::optional<ExportFormat> exportFormatFromText(const QString& text);

    // Makes the narration controller of a new model; called once, while the model is built.
    using VoiceoverFactory = std::function<std::unique_ptr<VoiceoverController>(EditorModel&)>;

    // `preferences` must outlive the model. Without a factory the model has no narration
    // controller, and narration counts as idle.
    explicit EditorModel(Preferences& preferences, const VoiceoverFactory& makeVoice = {},
                         QObject* parent = nullptr);
    ~EditorModel() override;

    // --- State (published: changed() follows every change, playheadChanged() the playhead's)
    const ComposeSettings& settings() const { return settings_; }
    const std::vector<KeptRange>& keptRanges() const { return keptRanges_; }

    const std::optional<Uuid>& selectedClipID() const { return selection_.clip; }
    const std::optional<Uuid>& selectedSegmentID() const { return selection_.zoom; }
    const std::optional<Uuid>& selectedLayoutID() const { return selection_.scene; }
    const std::optional<Uuid>& selectedTextID() const { return selection_.text; }
    const std::optional<Uuid>& selectedBlurID() const { return selection_.blur; }
    const std::optional<Uuid>& selectedVoiceID() const { return selection_.voice; }
    void setSelectedClipID(const std::optional<Uuid>& id);
    void setSelectedSegmentID(const std::optional<Uuid>& id);
    void setSelectedLayoutID(const std::optional<Uuid>& id);
    void setSelectedTextID(const std::optional<Uuid>& id);
    void setSelectedBlurID(const std::optional<Uuid>& id);
    void setSelectedVoiceID(const std::optional<Uuid>& id);

    const std::optional<std::filesystem::path>& musicURL() const { return musicURL_; }
    void setMusicURL(const std::optional<std::filesystem::path>& url);
    double musicVolume() const { return musicVolume_; }
    // An edit (see the class comment): the music's level, 0 … 1.
    void setMusicVolume(double volume);

    double currentTime() const { return currentTime_; }  // playhead, output seconds
    double outputDuration() const { return outputDuration_; }
    bool isPlaying() const { return isPlaying_; }
    bool isExporting() const { return isExporting_; }
    double exportProgress() const { return exportProgress_; }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    const std::optional<std::filesystem::path>& lastExportURL() const { return lastExportURL_; }
    bool isPreparingPreview() const { return isPreparingPreview_; }
    // Stills of the screen movie in time order (at most 16, each within 240 × 150).
    const std::vector<QImage>& filmstrip() const { return filmstrip_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<AudioEnvelope>& audioEnvelope() const { return audioEnvelope_; }
    const AudioTrackState& audioState() const { return audioState_; }
    bool showSilencePanel() const { return showSilencePanel_; }
    void setShowSilencePanel(bool show);
    const SilenceOptions& silenceOptions() const { return silenceOptions_; }
    void setSilenceOptions(const SilenceOptions& options);
    const std::optional<SilencePlan>& silencePlan() const { return silencePlan_; }
    int exportFPS() const { return exportFPS_; }
    void setExportFPS(int fps);
    bool exportHEVC() const { return exportHEVC_; }
    void setExportHEVC(bool hevc);
    ExportFormat exportFormat() const { return exportFormat_; }
    void setExportFormat(ExportFormat format);
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    std::size_t undoCount() const { return history_.undoCount(); }
    // The composer of the installed preview (its geometry serves the on-canvas handles).
    const std::shared_ptr<const FrameComposer>& previewComposer() const { return previewComposer_; }
    // Still of the selected zoom's middle for the focus picker (ensureFocusFrame).
    const QImage& focusFrame() const { return focusFrame_; }

    media::Player& player() { return *player_; }
    // The narration controller; null for a model made without one.
    VoiceoverController* voice() const { return voice_.get(); }
    const std::optional<RecordingSession>& session() const { return session_; }
    // The open recording's event log; null before a recording opened or after a failed open.
    const EventsFile* events() const { return events_.get(); }
    double sourceDuration() const { return sourceDuration_; }

    // Shows `message` as the status notice for 2.2 s (a newer notice replaces it).
    void flash(const QString& message);

    // --- Loading and saving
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
    void waitForSaves() { saver_.flush(); }

    // --- Undo (snapshots of settings and clips, 50 deep). Both first end an open gesture.
    void undo();
    void redo();

    // --- The generic edits, for values that have no operation of their own: `change`
    // edits a copy of the settings; the clips are replaced whole.
    void editSettings(const std::function<void(ComposeSettings&)>& change);
    void editClips(const std::vector<KeptRange>& ranges);

    // --- Audio analysis and silence removal
    void recomputeSilencePlan();
    bool canRemoveSilence() const;
    std::vector<SilenceSpan> silencePreviewCuts() const;
    void applySilencePlan();

    // --- Selection and deletion
    std::optional<KeptRange> selectedClip() const;
    std::optional<ZoomSegment> selectedSegment() const;
    std::optional<LayoutSegment> selectedLayout() const;
    std::optional<TextSegment> selectedText() const;
    std::optional<BlurRegion> selectedBlur() const;
    std::optional<VoiceoverSegment> selectedVoice() const;
    bool hasSelection() const;
    void deleteSelection();
    void deleteSelectedScene();
    void deleteSelectedSegment();
    void deleteSelectedText();
    void deleteSelectedBlur();
    void deleteSelectedClip();
    void deleteSelectedVoice();

    // --- Clips
    // The playhead's source time through the clip map of the current clips.
    double playheadSourceTime() const;
    bool canSplit() const;
    void splitAtPlayhead();
    void setSelectedClipSpeed(double speed);
    void removeIdleSections(double minPause);
    void resetTrim();

    // --- Segments and canvas geometry. Canvas coordinates are output pixels of the
    // preview composer's canvas, origin at the bottom left.
    struct SourceRange {
        double start = 0;
        double end = 0;
    };
    // Where a new item of `length` seconds goes at source time t (inside its clip).
    SourceRange segmentRange(double t, double length) const;
    void addText(TextStyle style);
    void addBlurRegion(RedactStyle style);
    void addZoom(double sourceTime);
    void addScene(double sourceTime, CameraLayout mode);
    void setBlurStyle(const Uuid& id, RedactStyle style);
    void setSegmentScale(const Uuid& id, double scale);
    void setSceneMode(const Uuid& id, CameraLayout mode);
    void setTextStyle(const Uuid& id, TextStyle style);
    // The text's words, or the second line of a lower third.
    void setTextWords(const Uuid& id, const std::string& words);
    void setTextSubtext(const Uuid& id, const std::string& subtext);
    // Seconds of the blend from one scene to the next.
    void setSceneTransition(double seconds);
    // New times (source seconds) of the zoom, scene, text or blur `id`.
    void setSegmentTimes(const Uuid& id, double start, double end);
    void setSelectedScale(double scale);
    // `point`: fractions of the recording's width and height, y from the top.
    void setSelectedTarget(QPointF point);
    void clearSelectedTarget();
    std::optional<QPointF> selectedTargetNorm() const;
    void resetZoomToAuto();
    struct CanvasItem {
        Uuid id;
        CanvasRect rect;
    };
    std::vector<CanvasItem> blurFrames() const;
    std::optional<Uuid> blurID(QPointF canvasPoint) const;
    void setBlurCanvasRect(const Uuid& id, const CanvasRect& rect);
    std::optional<Uuid> textID(QPointF canvasPoint) const;
    std::optional<CanvasRect> textFrame(const Uuid& id) const;
    void moveText(const Uuid& id, QPointF canvasCenter);
    void ensureFocusFrame();

    // --- Style, music, export settings
    void applyStylePreset(const StylePreset& preset);
    // Sets and saves the music; a track that comes with the application is announced. The
    // window's open panel (audio, MP3, WAV, AIFF, MPEG-4 audio) picks a file of the user's.
    void setMusic(const std::filesystem::path& file);
    void removeMusic();
    QString musicTitle() const;
    QString estimatedSizeString() const;
    const ExportPreset* activeExportPreset() const;
    void applyExportPreset(const ExportPreset& preset);

    // --- Preview and playback
    // Moves the playhead at once (clamped to 0 … max(outputDuration, 0.1)) and has the
    // player follow; while a player seek is outstanding only the target moves, so a scrub
    // keeps one seek in flight and ends at the newest target. Precise: no tolerance, else
    // 1/30 s.
    void seek(double time, bool precise);
    // A zero-tolerance seek; `arrived` runs on the main thread once the player is there.
    void seekExactly(double time, std::function<void()> arrived);
    // Runs `settled` once no preview rebuild is pending, or after 80 polls of 50 ms.
    void waitForPreviewToSettle(std::function<void()> settled);
    // Play or pause; a narration take being recorded is finished instead. Play at the end
    // starts from 0.
    void togglePlayback();
    // Pauses and moves by `frames` frames (negative: back).
    void stepFrame(int frames);

    // --- Export. The window asks for the file (proposedExportFileName in
    // exportStartFolder) and hands it to exportTo.
    // "<custom name> <folder name>.<mp4|gif>", a "/" in the custom name made "-".
    QString proposedExportFileName() const;
    // The folder of the last export ("lastExportDir"), when one is stored.
    std::optional<std::filesystem::path> exportStartFolder() const;
    // Starts an export of the edit as it is now to `file` and stores its folder as
    // "lastExportDir". Does nothing without an open recording and event log, while an
    // export runs or while narration is not idle. Ends with statusMessage "Export finished
    // ✓" (and the file revealed), "Export cancelled." or "Export failed: …".
    void exportTo(const std::filesystem::path& file);
    // Stops the running export (also while its composition is still being built).
    void cancelExport();
    // Stops the running export and waits until its thread has ended: the file it was
    // writing is left out, a file of that name from before stays. The outcome ("Export
    // cancelled.") still arrives as a queued call.
    void endExport();
    // Before the application quits: the running export is ended (endExport) and every
    // saved edit is on disk when this returns.
    void finishForQuit();
    // Shows the last finished export through the reveal handler; nothing without one.
    void revealLastExport();
    // What "reveal" does with a finished export; by default the desktop's file manager.
    void setRevealHandler(std::function<void(const std::filesystem::path&)> reveal);
    // Decoder deaths staged for the next MP4 exports (tests of the failure path).
    void setExportFailurePlan(std::shared_ptr<media::CompositionVideoReader::FailurePlan> plan);

  signals:
    void changed();
    void playheadChanged(double time);

  private:
    friend class EditGesture;

    struct OpenedFiles;
    struct Selection {
        std::optional<Uuid> clip, zoom, scene, text, blur, voice;
    };
    enum class SelectionKind { clip, zoom, scene, text, blur, voice };

    void setSelection(SelectionKind kind, const std::optional<Uuid>& id);
    void clearSelections();
    void setStatusMessage(std::optional<QString> message);
    void setCurrentTime(double time);
    void requestRebuild(bool debounce);
    bool narrationIdle() const;
    void onTick(double time);
    void readStoredSilenceOptions();
    void restore(const UndoHistory::Entry& entry);
    // The raw writes of the document, used only inside applyEdit: each stores, asks for a
    // preview rebuild and says changed(), and never snapshots or saves.
    void setSettings(const ComposeSettings& settings);
    void setKeptRanges(const std::vector<KeptRange>& ranges);
    void storeMusicVolume(double volume);
    void applySettingsEdit(const std::function<void(ComposeSettings&)>& change);
    // The door every edit goes through: runs `change` (raw writes) as one edit, or as a
    // step of the open gesture.
    void applyEdit(const std::function<void()>& change);
    // Whether the settings or the clips (what undo restores) differ from `entry`.
    bool undoableDiffers(const UndoHistory::Entry& entry) const;
    // Opens a gesture, or joins the open one; gives the open gesture's number.
    uint64_t beginGesture();
    // Ends gesture `id` (nothing when that gesture is no longer open); the outermost end
    // saves, or with `cancel` puts back the state and the history from before it.
    void endGesture(uint64_t id, bool cancel);
    // Ends the open gesture whatever joined it, keeping its changes.
    void closeGesture();
    // Saves "edit.json" of the open recording from the current edit: the document is made
    // here and written (atomically) on the save queue, so the call never waits for the
    // disk. Does nothing without an open recording and event log. A failed write is logged
    // in the activity log with its reason; the edit stays in memory and the next save
    // writes it whole again.
    void persistEdit();
    template <class T>
    void deleteSelectedItem(std::optional<Uuid>& selected, std::vector<T> ComposeSettings::*list,
                            const QString& notice);
    // The rest of load() on the main thread, with the files read.
    void finishLoad(OpenedFiles opened);
    void generateFilmstrip();
    void analyzeAudio();
    void adopt(const AudioEnvelope& envelope);
    std::optional<std::filesystem::path> folder() const;
    // What the composition of the open recording is built from, as the edit stands now.
    ClipCompositionBuilder::Request compositionRequest() const;
    void startPreviewBuild(uint64_t generation);
    void installWhenUnpinned(std::shared_ptr<PreviewBuild> build, uint64_t generation);
    void installPreview(const PreviewBuild& build);
    // Starts writing the open recording's preview proxy in the background when it needs
    // one; the preview is rebuilt to read it once it is complete.
    void makePreviewProxy();
    void finishExport(const Result<void>& outcome, const std::filesystem::path& file,
                      uint64_t exportID);

    Preferences& preferences_;
    std::unique_ptr<media::Player> player_;
    std::unique_ptr<VoiceoverController> voice_;

    ComposeSettings settings_;
    std::vector<KeptRange> keptRanges_;
    Selection selection_;
    std::optional<std::filesystem::path> musicURL_;
    double musicVolume_ = 0.3;
    double currentTime_ = 0;
    double outputDuration_ = 0;
    bool isPlaying_ = false;
    bool isExporting_ = false;
    double exportProgress_ = 0;
    std::optional<QString> statusMessage_;
    std::optional<std::filesystem::path> lastExportURL_;
    bool isPreparingPreview_ = false;
    std::vector<QImage> filmstrip_;
    std::optional<QString> loadError_;
    std::optional<AudioEnvelope> audioEnvelope_;
    AudioTrackState audioState_;
    bool showSilencePanel_ = false;
    SilenceOptions silenceOptions_;
    std::optional<SilencePlan> silencePlan_;
    int exportFPS_ = 60;
    bool exportHEVC_ = false;
    ExportFormat exportFormat_ = ExportFormat::mp4;
    UndoHistory history_;
    // The gesture open now: how many EditGestures joined it, the document before it, and
    // the history before its first change took the snapshot.
    struct Gesture {
        uint64_t id = 0;
        int depth = 0;
        UndoHistory::Entry before;
        double musicVolumeBefore = 0;
        std::optional<UndoHistory> historyBefore;
    };
    std::optional<Gesture> gesture_;
    uint64_t gestureSerial_ = 0;
    EditSaver saver_;
    std::shared_ptr<const FrameComposer> previewComposer_;
    QImage focusFrame_;
    std::optional<QString> focusFrameKey_;

    std::optional<RecordingSession> session_;
    // Shared with background builds and exports, so none of them copies it.
    std::shared_ptr<const EventsFile> events_;
    double sourceDuration_ = 0;
    // Counts loads: background results carry the number they were started under and are
    // dropped when another recording (or the same one again) has been opened since.
    uint64_t loadGeneration_ = 0;
    std::optional<std::stop_source> audioStop_;  // the running audio analysis
    // Writes the open recording's preview proxy when it has none; ended with the recording.
    std::unique_ptr<media::PreviewProxyJob> proxyJob_;
    QTimer* flashTimer_ = nullptr;

    // Preview: the newest rebuild request's number (older builds are dropped), its
    // debounce timer, and the chase seek's state.
    uint64_t rebuildGeneration_ = 0;
    ChaseSeek chase_;
    uint64_t timeObserver_ = 0;

    // Export: the running export's number, its stop switch (shared with its thread) and
    // its thread, joined before the next export starts and when the model goes.
    uint64_t exportID_ = 0;
    std::shared_ptr<ExportControl> exportControl_;
    std::thread exportThread_;
    std::function<void(const std::filesystem::path&)> reveal_;
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> exportFailures_;
};

// One drag or one stretch of typing on `model`, as one undo step and one save: the model's
// edits made while it is open are its steps. Ends when it goes (or at end()); cancel()
// puts back the document from before it. A gesture opened while another is open joins
// that one: only the outermost end saves, and a joined gesture's cancel only ends it.
// Undo, redo and loading a recording end an open gesture first. Main thread.
class EditGesture {
  public:
    explicit EditGesture(EditorModel& model);
    ~EditGesture();
    EditGesture(const EditGesture&) = delete;
    EditGesture& operator=(const EditGesture&) = delete;

    void end();
    void cancel();

  private:
    QPointer<EditorModel> model_;
    uint64_t id_;
    bool open_ = true;
};

}  // namespace vm
