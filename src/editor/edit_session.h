#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/uuid.h"
#include "editor/edit_saver.h"
#include "editor/open_recording.h"
#include "editor/undo_history.h"
#include "models/edit_document.h"
#include "models/edit_segments.h"
#include "models/kept_range.h"
#include "render/compose_settings.h"
#include "render/style_preset.h"
#include "timeline/clip_composition_builder.h"

namespace vm {

class StatusNotice;
struct PixelRect;

// Whether a member of the settings of type T is a list of items (or the clips).
template <class T>
inline constexpr bool isItemList = false;
template <class T>
inline constexpr bool isItemList<std::vector<T>> = true;
template <class T>
inline constexpr bool isItemList<std::optional<std::vector<T>>> = true;

// The type of a member of the settings that holds a single value (a look, the webcam, the
// output): no list of items, nor the zoom's settings, which have operations of their own.
template <class T>
concept SettingValue = !isItemList<T> && !std::is_same_v<T, ZoomSettings>;

// The edit of the open recording: the document (settings, clips, music and its level), the
// six selections, the undo history (snapshots of settings and clips, 50 deep) and the
// saving of "edit.json". Part of the editor model, which wires it to the preview, the
// audio analysis and the narration. Main thread.
//
// Edits have one door. The document changes only through the edit operations below, and
// each runs the undo protocol itself: outside a gesture one call is one edit, which takes
// the undo snapshot of the state before, changes, and saves "edit.json", once and in that
// order; a call that changes nothing takes neither, and the music level is saved but never
// part of a snapshot. A drag or typing opens an EditGesture: its first change takes the
// snapshot, its end saves, and its cancel puts back the state before it (history
// included). Views never snapshot or save by themselves.
//
// Setting one of the six selections to an identifier clears the other five. Every change
// of the document says documentChanged() (the preview rebuilds from it), a change of the
// clips clipsChanged() after that; changed() follows every change.
class EditSession : public QObject {
    Q_OBJECT

  public:
    // What the session asks of the parts around it.
    struct Links {
        // The playhead, output seconds.
        std::function<double()> playhead;
        // Moves the playhead (precise: no tolerance).
        std::function<void(double time, bool precise)> seek;
        // Whether no narration take is under way.
        std::function<bool()> narrationIdle;
        // The export's frame rate and codec as they are now.
        std::function<EncodingChoice()> encoding;
    };

    // `recording` and `notice` must outlive the session.
    EditSession(const OpenRecording& recording, StatusNotice& notice, Links links,
                QObject* parent = nullptr);
    ~EditSession() override;

    const OpenRecording& recording() const { return recording_; }
    StatusNotice& notice() { return notice_; }

    // --- The document
    const ComposeSettings& settings() const { return settings_; }
    const std::vector<KeptRange>& keptRanges() const { return keptRanges_; }
    const std::optional<std::filesystem::path>& musicURL() const { return musicURL_; }
    double musicVolume() const { return musicVolume_; }
    // An edit: the music's level, 0 … 1.
    void setMusicVolume(double volume);
    // What the composition of the open recording is built from, as the edit stands now.
    // Only while the recording is read.
    ClipCompositionBuilder::Request compositionRequest() const;

    // --- Selection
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

    // --- Undo. Both first end an open gesture, which is saved as it stands and is the step
    // they take; its holder's later changes resume it as a new gesture, so what comes after
    // the key is again one step, saved at the holder's end.
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    std::size_t undoCount() const { return history_.undoCount(); }
    void undo();
    void redo();

    // --- The generic edits, for the editor model's own parts (export choices, narration
    // plans, the silence plan): `change` edits a copy of the settings; the clips are
    // replaced whole. Views never call them: they edit through the operations below, so
    // they never learn the document's shape.
    void editSettings(const std::function<void(ComposeSettings&)>& change);
    void editClips(const std::vector<KeptRange>& ranges);
    // An export preset: `change` sets its aspect and size cap, and the export's encoding
    // goes from `before` to `after` (the caller sets it). One undo step brings back both,
    // taken even when only the encoding changes.
    void applyExportPreset(const std::function<void(ComposeSettings&)>& change,
                           const EncodingChoice& before, const EncodingChoice& after);

    // --- Values of the settings
    // One member of the settings that holds a single value.
    template <SettingValue T>
    void setSetting(T ComposeSettings::*member, const T& value) {
        applyEdit([&] { applySettingsEdit([&](ComposeSettings& s) { s.*member = value; }); });
    }
    void setZoomEnabled(bool enabled);
    // The level of zooms added from now on.
    void setMaxZoom(double level);

    // --- Clips
    // The playhead's source time through the clip map of the current clips.
    double playheadSourceTime() const;
    bool canSplit() const;
    void splitAtPlayhead();
    void setSelectedClipSpeed(double speed);
    // New edges (source seconds) of the clip `id`; the other clips stay as they are.
    void setClipRange(const Uuid& id, double start, double end);
    void removeIdleSections(double minPause);
    void resetTrim();

    // --- Timed items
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
    // Where the text's centre stands: fractions of the canvas, y from the bottom, each
    // clamped to 0…1.
    void setTextPosition(const Uuid& id, double x, double y);
    // Where the text stands on the canvas: at `anchor`, its free position let go.
    void setTextAnchor(const Uuid& id, TextAnchor anchor);
    // How the text enters; the animation it already shows changes nothing.
    void setTextAnimation(const Uuid& id, TextAnimation animation);
    // The text's look: its size factor, colours ("#RRGGBB") and background opacity;
    // resetTextLook gives it back the look of its style.
    void setTextScale(const Uuid& id, double scale);
    void setTextColor(const Uuid& id, const std::string& hex);
    void setTextBackgroundColor(const Uuid& id, const std::string& hex);
    void setTextBackgroundOpacity(const Uuid& id, double opacity);
    void resetTextLook(const Uuid& id);
    // The blur's rectangle, in the recording's pixels.
    void setBlurRect(const Uuid& id, const PixelRect& rect);
    // How strongly a blur or pixellation hides, 0 … 1, and the fill of a block ("#RRGGBB").
    void setBlurStrength(const Uuid& id, double strength);
    void setBlurColor(const Uuid& id, const std::string& hex);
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
    // Still of the selected zoom's middle for the focus picker, made in the background.
    const QImage& focusFrame() const { return focusFrame_; }
    void ensureFocusFrame();

    // --- Narration segments
    // Where the segment `id` plays: its edges (source seconds) and the second of its file
    // that plays at its start.
    void setVoicePlacement(const Uuid& id, double start, double end, double fileOffset);
    // The narration's gain, 1 for unchanged.
    void setVoiceVolume(const Uuid& id, double volume);

    // --- Looks and music
    void applyStylePreset(const StylePreset& preset);
    // Sets and saves the music; a track that comes with the application is announced. The
    // window's open panel (audio, MP3, WAV, AIFF, MPEG-4 audio) picks a file of the user's.
    void setMusic(const std::filesystem::path& file);
    void removeMusic();
    QString musicTitle() const;

    // --- For the editor model
    // Waits until every saved edit is on disk.
    void waitForSaves() { saver_.flush(); }
    // Ends the open gesture whatever joined it, keeping its changes.
    void closeGesture();
    // Another recording is being opened: the default look, no clips, no music, no
    // selection, no history. Says nothing.
    void clear();
    // The recording's files are read: `document` is its edit, or none (a new edit with
    // automatic zooms and one clip). Only an edit that was read decides which narration
    // files are orphans. Says nothing.
    void open(const std::optional<EditDocument>& document);

  signals:
    void changed();
    // The document (settings, clips, music or its level) changed.
    void documentChanged();
    // The clips changed (after documentChanged).
    void clipsChanged();
    // Undo, redo or a cancelled gesture put back other narration segments.
    void takesRestored();
    // Undo or redo went back over an export preset: the export's encoding is `encoding`.
    void encodingRestored(const EncodingChoice& encoding);

  private:
    friend class EditGesture;

    struct Selection {
        std::optional<Uuid> clip, zoom, scene, text, blur, voice;
    };
    enum class SelectionKind { clip, zoom, scene, text, blur, voice };

    void setSelection(SelectionKind kind, const std::optional<Uuid>& id);
    void clearSelections();
    void flash(const QString& message);
    // The undoable state as it is now; with `withEncoding`, also the export's encoding.
    UndoHistory::Entry currentEntry(bool withEncoding) const;
    void restore(const UndoHistory::Entry& entry);
    // The raw writes of the document, used only inside applyEdit: each stores, says
    // documentChanged() and changed(), and never snapshots or saves.
    void setSettings(const ComposeSettings& settings);
    void setKeptRanges(const std::vector<KeptRange>& ranges);
    void setMusicURL(const std::optional<std::filesystem::path>& url);
    void storeMusicVolume(double volume);
    void applySettingsEdit(const std::function<void(ComposeSettings&)>& change);
    // The door every edit goes through: runs `change` (raw writes) as one edit, or as a
    // step of the open gesture.
    void applyEdit(const std::function<void()>& change);
    // Whether the settings or the clips (what undo restores) differ from `entry`.
    bool undoableDiffers(const UndoHistory::Entry& entry) const;
    // Opens a gesture, or joins the open one; gives the open gesture's number.
    uint64_t beginGesture();
    // Undo or redo came while a gesture was open: ends it as closeGesture() does, keeping
    // its number and holders for resumeGesture().
    void interruptGesture();
    // The first change after an interruption reopens the interrupted gesture, with the
    // document as it is now as the state before it.
    void resumeGesture();
    // Ends gesture `id` (nothing when that gesture is no longer open); the outermost end
    // saves, or with `cancel` puts back the state and the history from before it.
    void endGesture(uint64_t id, bool cancel);
    // Saves "edit.json" of the open recording from the current edit: the document is made
    // here and written (atomically) on the save queue, so the call never waits for the
    // disk. Does nothing unless the recording is read: after a failed open nothing may
    // write its folder from the state of the recording opened before. A failed write is
    // logged in the activity log with its reason; the edit stays in memory and the next
    // save writes it whole again.
    void persistEdit();
    // Runs `change` on the item `id` of `list` as one edit; nothing when there is none.
    template <class T, class Change>
    void editItem(std::vector<T> ComposeSettings::*list, const Uuid& id, const Change& change);
    template <class T>
    void deleteSelectedItem(std::optional<Uuid>& selected, std::vector<T> ComposeSettings::*list,
                            const QString& notice);

    const OpenRecording& recording_;
    StatusNotice& notice_;
    Links links_;

    ComposeSettings settings_;
    std::vector<KeptRange> keptRanges_;
    Selection selection_;
    std::optional<std::filesystem::path> musicURL_;
    double musicVolume_ = 0.3;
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
    // A gesture that undo or redo ended while its holders still hold it.
    struct Interrupted {
        uint64_t id = 0;
        int depth = 0;
    };
    std::optional<Interrupted> interrupted_;
    uint64_t gestureSerial_ = 0;
    EditSaver saver_;
    QImage focusFrame_;
    std::optional<QString> focusFrameKey_;
};

// One drag or one stretch of typing on `edits`, as one undo step and one save: the edits
// made while it is open are its steps. Ends when it goes (or at end()); cancel() puts back
// the document from before it. A gesture opened while another is open joins that one: only
// the outermost end saves, and a joined gesture's cancel only ends it. Undo, redo and
// loading a recording end an open gesture first; after undo or redo, the holders' further
// changes are one more step of their own, saved at their end. Main thread.
class EditGesture {
  public:
    explicit EditGesture(EditSession& edits);
    ~EditGesture();
    EditGesture(const EditGesture&) = delete;
    EditGesture& operator=(const EditGesture&) = delete;

    void end();
    void cancel();

  private:
    QPointer<EditSession> edits_;
    uint64_t id_;
    bool open_ = true;
};

}  // namespace vm
