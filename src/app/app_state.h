#pragma once

// The one application state: recordings started and stopped from the hot key and the
// buttons, the list of recordings, the recording the editor shows, the movie imports and
// the opening of the editor window. It owns the user's preferences (with the launch
// defaults registered), the capture engine's controller, the recording flow (picker,
// countdown, border and controls, hot keys), the teleprompter, the update checker, the
// bug reporter, the recordings' thumbnail store, which it hands to every window that
// pictures recordings, and the editor's model, which the editor window shows.
// Every window but the settings window reads it. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/bug_reporter.h"
#include "capture/capture_controller.h"
#include "capture/capture_target.h"
#include "models/recording_session.h"
#include "platform/desktop/preferences.h"
#include "services/update_checker.h"

namespace vm {

class EditorModel;
class RecordingFlow;
class TeleprompterController;
class ThumbnailStore;

// What the alert says when `file` could not be imported because of `error`: the file's
// name (never its folder) and what is wrong in words a user reads; the technical detail
// goes to the activity log instead.
QString importFailureText(const std::filesystem::path& file, const Error& error);
// What the alert says when `file` became a recording of only the part that plays.
QString importCutShortText(const std::filesystem::path& file,
                           const RecordingSession::CutShort& cut);

class AppState : public QObject {
    Q_OBJECT

  public:
    struct Options {
        std::filesystem::path recordingsRoot;  // empty: paths::recordingsRoot()
        UpdateChecker::Options update;
        BugReporter::Options bugReports;
        // The engine's options; its recordings root follows recordingsRoot, and the
        // preference readers are filled in.
        CaptureEngine::Options capture;
    };

    explicit AppState(Options options, QObject* parent = nullptr);
    ~AppState() override;

    // Every recording, newest first.
    const std::vector<RecordingSession>& sessions() const { return sessions_; }
    void setSessions(std::vector<RecordingSession> sessions);
    // Replaces `sessions` with a fresh listing of the recordings folder.
    void reloadSessions();

    // The recording the editor window shows; nothing shows the library.
    const std::optional<RecordingSession>& editingSession() const { return editingSession_; }
    void setEditingSession(std::optional<RecordingSession> session);

    // True from the start of a movie import until it has ended, its alert included.
    bool isImportingVideo() const { return isImportingVideo_; }

    // The application's one preferences object, over its settings file.
    Preferences& preferences() { return *preferences_; }
    UpdateChecker& updateChecker() { return *updateChecker_; }
    BugReporter& bugReporter() { return *bugReporter_; }
    // The one thumbnail store of the process: the library, the editor window and the tray
    // window picture recordings from it. The windows must go before the state.
    ThumbnailStore& thumbnails() { return *thumbnails_; }
    CaptureController& capture() { return *capture_; }
    // The one teleprompter of the process (hidden until first shown).
    TeleprompterController& teleprompter() { return *teleprompter_; }
    // The editor's model with its narration controller, made on first use. The windows
    // that show it must go before the state.
    EditorModel& editorModel();

    // Registers Ctrl+Alt+R (toggleRecording) and Ctrl+Alt+P (the teleprompter's toggle);
    // a key another application holds stays unregistered, silently. Once, at launch.
    void installHotKey();
    // The record hot key: confirms the picker's pick, cancels a countdown, starts at the
    // pointer when idle, stops when recording, nothing while preparing or stopping.
    void toggleRecording();
    // Starts a recording (the record buttons: no mode and not at the pointer; the tray
    // window: its mode). Failures show the alert "Couldn’t start recording".
    void startRecording(std::optional<CaptureMode> mode, bool atPointer);
    // Stops the recording; a new recording becomes the editor's and the editor window
    // opens; none shows "The recording wasn’t saved" when the engine says why.
    void stopRecordingAndEdit();

    // Gets ready to quit: a running recording is stopped and saved (and not opened), a
    // start or stop under way is waited for, then a running export is cancelled and waited
    // for and the edit's saves are on disk; then `done` runs (every caller's, once each, at
    // once when that was done already). The state takes no new recording afterwards.
    void finishForQuit(std::function<void()> done);

    // Opens an application window by its identifier ("welcome", "editor"); handed over by
    // the tray icon once it is shown. Nothing until then.
    using OpenWindow = std::function<void(const QString& identifier)>;
    void setOpenWindow(OpenWindow openWindow) { openWindow_ = std::move(openWindow); }

    // Asks for one movie file ("Choose a video to edit in Vellomark") and imports it.
    void importVideo();
    // Imports movie files as new recordings, strictly one after another (each after the
    // previous one's alert, if any, was closed): on success the new recording opens in the
    // editor ("imported video ✓ …"); on failure the alert "Couldn’t open that video" shows
    // the reason ("video import failed — …"). The copying runs off the main thread.
    void importVideos(const QStringList& files);

    // Reloads the list and opens the editor window (the launcher's reopen, and the launch
    // after the welcome was completed).
    void openEditorFromDock();

  signals:
    void sessionsChanged();
    void editingSessionChanged();
    void isImportingVideoChanged();
    // A file import ended (successfully or not), its alert closed.
    void importFinished(const QString& file, bool imported);
    // The capture engine's state changed (the tray icon turns red while recording).
    void captureStateChanged(vm::CaptureEngine::CaptureState state);

  private:
    void importNext();
    // The outcome of one import: the recording, or why there is none, and whether the movie
    // was cut short.
    struct Imported {
        Result<RecordingSession> result;
        std::optional<RecordingSession::CutShort> cut;
    };
    void importEnded(const QString& file, Imported imported);
    void openEditorWindow();
    void setImporting(bool importing);
    void captureStateReported(CaptureEngine::CaptureState state);
    void recordingStopped(std::optional<RecordingSession> session);
    void presentCaptureError(const std::string& message, bool canOpenSettings);
    void checkQuit();
    // Brings the application's windows to the front.
    void activate();

    Options options_;
    Preferences* preferences_;
    UpdateChecker* updateChecker_;
    BugReporter* bugReporter_;
    ThumbnailStore* thumbnails_;
    CaptureController* capture_;
    TeleprompterController* teleprompter_;
    RecordingFlow* flow_;
    bool wasRecording_ = false;
    // Set by finishForQuit: recordings are saved but not opened, the callbacks wait.
    bool quitting_ = false;
    bool readyToQuit_ = false;
    bool quitStopAsked_ = false;
    std::vector<std::function<void()>> quitCallbacks_;
    std::vector<RecordingSession> sessions_;
    std::optional<RecordingSession> editingSession_;
    bool isImportingVideo_ = false;
    OpenWindow openWindow_;
    std::deque<QString> pendingImports_;
    std::unique_ptr<EditorModel> editorModel_;
};

}  // namespace vm
