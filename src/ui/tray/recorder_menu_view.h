#pragma once

// The tray window: the recorder's control surface. While nothing records it offers the
// capture mode (or the display), the recording switches, the countdown and the start
// button; while a recording runs, the elapsed time and the stop button; in between a
// short progress line. Below, the four newest recordings (open, move to the Trash), the
// teleprompter's row (shows or hides it, checked while shown), then Settings… and Quit.
// Each showing reloads the displays and the recordings. It follows the application state,
// the capture engine, the teleprompter and the preferences as they change. Main thread.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "capture/capture_target.h"
#include "models/recording_session.h"

class QLabel;
class QVBoxLayout;

class QComboBox;

namespace vm {

class CaptureController;
class Preferences;
class ThumbnailStore;

// What the tray window reads from the application and asks of it. The application fills it
// in and calls `RecorderMenuView::scheduleRebuild` when what it shows changed (the
// recordings, the capture state, the teleprompter's visibility). Main thread.
struct RecorderMenuHost {
    CaptureController& capture;
    Preferences& preferences;
    // The stills of the recent recordings.
    ThumbnailStore& thumbnails;
    std::function<const std::vector<RecordingSession>&()> sessions;
    std::function<void()> reloadSessions;
    // Starts a recording in `mode` (none: ask for a target as the preferences say).
    std::function<void(std::optional<CaptureMode> mode)> startRecording;
    std::function<void()> stopRecordingAndEdit;
    std::function<std::optional<RecordingSession>()> editingSession;
    std::function<void(std::optional<RecordingSession>)> setEditingSession;
    std::function<void()> openEditor;
    std::function<bool()> teleprompterVisible;
    std::function<void()> toggleTeleprompter;
};

// Where a window of `size` goes for a tray icon at `icon` on a screen whose free area is
// `screen`: under the icon when it sits in the upper half, else above it, centred on it
// and kept on the screen. Without an icon (an empty rectangle: no tray) the window goes
// to the top right corner of the screen.
QRect menuWindowGeometry(const QRect& icon, const QSize& size, const QRect& screen);

class RecorderMenuView : public QWidget {
    Q_OBJECT

  public:
    // `openSettings` opens the settings window; `quit` asks the application to quit.
    RecorderMenuView(RecorderMenuHost host, std::function<void()> openSettings,
                     std::function<void()> quit, QWidget* parent = nullptr);

    // Opens the window at the tray icon's place (an empty rectangle: none).
    void popUp(const QRect& trayIcon);

    // The recent row's actions (also what its buttons call).
    void openRecording(const RecordingSession& session);
    void trashRecording(const RecordingSession& session);

    // Rebuilds the content on a later turn of the event loop, once no drop-down's list is
    // open.
    void scheduleRebuild();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The content's symbols and stills are drawn in the palette's colours: a change of
    // appearance builds it again.
    void changeEvent(QEvent* event) override;

  private:
    // Keeps an Escape that closes `dropDown`'s list from closing this window too.
    void keepEscapeOf(QComboBox* dropDown);
    void rebuild();
    // Runs a scheduled rebuild unless a drop-down's list is open.
    void rebuildIfPending();
    bool dropDownOpen() const;
    void addIdleControls(QVBoxLayout* column);
    void addRecordingControls(QVBoxLayout* column);
    void addRecentSection(QVBoxLayout* column);
    QWidget* recentRow(const RecordingSession& session);
    QWidget* teleprompterRow();
    void updateElapsed();

    RecorderMenuHost host_;
    std::function<void()> openSettings_;
    std::function<void()> quit_;
    QWidget* content_ = nullptr;
    QPointer<QLabel> elapsed_;
    QTimer ticker_;
    bool rebuildPending_ = false;
    bool dropDownJustClosed_ = false;
};

}  // namespace vm
