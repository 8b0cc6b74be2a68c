#pragma once

// The application's icon in the desktop's system tray: the brand mark, or the red record
// symbol while a recording runs. A click opens the tray window ("menubar"); its context
// menu quits. Main thread.

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace vm {

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon; false when the desktop has no system tray.
    bool show();
    void setRecording(bool recording);
    bool isRecording() const { return recording_; }
    QSystemTrayIcon* icon() const { return icon_; }

  signals:
    void clicked();
    void quitRequested();

  private:
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    bool recording_ = false;
};

}  // namespace vm
