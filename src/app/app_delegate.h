#pragma once

// The application's outer shell: the launch steps, files handed to the application,
// reopen requests, and quitting (which waits for a running recording to be saved). Main
// thread.

#include <QObject>
#include <QStringList>

#include "app/window_registry.h"

namespace vm {

class AppState;
class RecorderMenuView;
class TrayIcon;

class AppDelegate : public QObject {
    Q_OBJECT

  public:
    AppDelegate(AppState& state, WindowRegistry& windows, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch: theme, launch line in the activity log, crash check, update check, the
    // editor window when the welcome was completed, the tray icon (which hands the
    // window-opening action over and, before the welcome was completed, opens the welcome
    // window, after which the editor opens when there is no tray), the Wayland notice,
    // and the files given on the command line.
    void launch(const QStringList& files);

    // Files handed over by a later launch or given at start: imported one after another.
    void openFiles(const QStringList& files);
    // A later launch without files: the editor window when no window is visible.
    void reopen();
    // Quits the application once a running recording is stopped and saved (a start or stop
    // under way is waited for).
    void requestQuit();
    // The same while the session ends: returns only when the recording is saved.
    void finishBeforeSessionEnds();

    TrayIcon& tray() { return *tray_; }
    // Opens the tray window under the tray icon, or at the screen's top right corner when
    // the desktop has no tray.
    void openMenuWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showTray();
    // An information alert on the next turn of the event loop, once the launch is done.
    void showNoticeSoon(const QString& title, const QString& text);

    AppState& state_;
    WindowRegistry& windows_;
    TrayIcon* tray_;
    RecorderMenuView* menuWindow_ = nullptr;
};

}  // namespace vm
