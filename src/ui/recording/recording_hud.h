#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/date.h"
#include "capture/capture_target.h"

class QTimer;

namespace vm {

class Preferences;
class X11Desktop;

// The red outline around what is being recorded: a rounded rectangle stroked inside the
// panel's edge. Only the line belongs to the window, and clicks pass through it.
class RecordingBorder : public QWidget {
  public:
    RecordingBorder(double cornerRadius, double lineWidth, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    double cornerRadius_;
    double lineWidth_;
};

// The small dark panel of a running recording: elapsed time, the file's name and a stop
// button. The time is redrawn every second, counted from the recording's start.
class RecordingControl : public QWidget {
    Q_OBJECT
  public:
    RecordingControl(Date startedAt, std::optional<std::string> sessionName,
                     std::function<void()> onStop, QWidget* parent = nullptr);
    // The stop button's rectangle, in the panel's coordinates.
    QRect stopButtonRect() const;
    QString elapsedText() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void scheduleTick();

    Date startedAt_;
    std::optional<std::string> sessionName_;
    std::function<void()> onStop_;
    QTimer* tick_;
    bool pressed_ = false;
};

// The recording border and controls while a recording runs: shown when the capture
// engine reports recording, hidden on any other state. For a window target both panels
// follow the window every 0.1 s. Both panels are kept out of the recording.
// Main thread; one per application.
class RecordingHUD : public QObject {
    Q_OBJECT
  public:
    explicit RecordingHUD(Preferences& preferences, QObject* parent = nullptr);
    ~RecordingHUD() override;

    // Replaces whatever is shown by a border and a control panel for the target (the main
    // screen without one). `onStop` runs when the stop button is clicked.
    void show(const std::optional<CaptureTarget>& target, Date startedAt,
              std::optional<std::string> sessionName, std::function<void()> onStop);
    // Removes both panels and stops following; safe when nothing is shown.
    void hide();

    RecordingBorder* borderPanel() const { return border_.get(); }
    RecordingControl* controlPanel() const { return control_.get(); }

    // One tick of following the recorded window.
    void followWindow();

  private:
    Preferences& preferences_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<RecordingBorder> border_;
    std::unique_ptr<RecordingControl> control_;
    QTimer* followTimer_;
    std::optional<uint32_t> followedWindow_;
    Size controlSize_;
};

}  // namespace vm
