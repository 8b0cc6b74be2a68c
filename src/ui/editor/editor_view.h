#pragma once

#include <QWidget>

#include <memory>
#include <optional>

#include "capture/voiceover_recorder.h"
#include "editor/editor_model.h"
#include "models/recording_session.h"
#include "ui/editor/editor_key_map.h"
#include "ui/editor/editor_top_bar.h"
#include "ui/editor/inspector/inspector_panels.h"

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vm {

class EditorKeyFilter;
class EditorStageColumn;
class FullscreenPlayerPresenter;
class Preferences;
class ThumbnailStore;

// The root of the editor window. It shows the editor model it is given (the application
// owns it, so it can end the model's work before quitting), the library while no
// recording is open and the editing screen once one is: the top bar over
// the stage column (preview, transport, splitter, track stack) beside the side column of
// setting panels. It holds the view state of the pieces (the split, the key filter, the
// full-screen preview) and keeps no document state: every edit goes to the model.
//
// The application state owns which recording is open: it calls setEditingSession, and
// the view says editingSessionChanged when the editor itself closes the recording (the
// Library button, Escape). Main thread.
class EditorView : public QWidget {
    Q_OBJECT

  public:
    // The preference holding the preview's share of the stage column.
    static constexpr const char* kPlayerFloorFractionKey = "editorPlayerFloorFraction";

    enum class Panel { style, background, layout, zoom, cursor, camera, music, exportSettings };

    // `preferences`, `model` and `thumbnails` (the still shown while the preview is
    // prepared) must outlive the view.
    EditorView(Preferences& preferences, EditorModel& model, ThumbnailStore& thumbnails,
               QWidget* parent = nullptr);
    ~EditorView() override;

    EditorModel& model() { return *model_; }
    EditorTopBar* topBar() const { return topBar_; }
    EditorStageColumn* stageColumn() const { return column_; }
    FullscreenPlayerPresenter& fullscreen() { return *fullscreen_; }
    // The host of the library screen (filled by the library's own view).
    QWidget* librarySlot() const { return library_; }
    // The card of one setting panel of the side column.
    QWidget* panelSlot(Panel panel) const;
    // What the setting panels ask of the window (file choosers, export, share); tests put
    // their own in place.
    InspectorHooks& inspectorHooks() { return inspectorHooks_; }
    bool isEditing() const { return editingSession_.has_value(); }

    // Opens (or, with none, closes) the recording. Opening the one already loaded keeps
    // its state; another one refits the stage and loads.
    void setEditingSession(const std::optional<RecordingSession>& session);
    // The capture engine's state, for the record button.
    void setCaptureState(RecordButton::State state, Date startedAt = {});

    // The editor's Escape: cancel a narration take, else close the Remove Silence panel,
    // else clear the selections, else (unless an export runs) leave for the library.
    void handleEscape();
    // Whether the full-screen preview may open: no load error, a built preview, narration idle.
    bool canPresentFullscreen() const;

  signals:
    void editingSessionChanged(const std::optional<RecordingSession>& session);
    void recordRequested();
    void stopRecordingRequested();

  protected:
    void changeEvent(QEvent* event) override;
    // Escape that nothing else took: the editor's Escape, or the end of the editing of a
    // text field that lets it through.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* makeEditingScreen();
    QScrollArea* makeSideColumn();
    void refresh();
    void refreshTime();
    bool narrationActive() const;
    EditorKeyContext keyContext() const;
    void perform(EditorKeyAction action);
    void closeEditor();
    void exportWithPanel();
    void showMicrophoneAlert(VoiceoverRecorder::MicrophoneRefusal why);
    void applyAppearance();

    Preferences& preferences_;
    EditorModel* model_;
    ThumbnailStore& thumbnails_;
    InspectorHooks inspectorHooks_;
    std::optional<RecordingSession> editingSession_;
    QStackedLayout* screens_ = nullptr;
    QWidget* library_ = nullptr;
    QWidget* editing_ = nullptr;
    EditorTopBar* topBar_ = nullptr;
    QWidget* separator_ = nullptr;
    EditorStageColumn* column_ = nullptr;
    QScrollArea* side_ = nullptr;
    QWidget* panels_[8] = {};
    FullscreenPlayerPresenter* fullscreen_ = nullptr;
    EditorKeyFilter* keys_ = nullptr;
    bool wasNarrating_ = false;
    bool silencePanelShown_ = false;
    std::optional<Uuid> focusFrameFor_;
};

}  // namespace vm
