#pragma once

#include <QObject>

#include <functional>

class QTimer;

namespace vm {

// Whether the full-screen preview shows its control bar: it hides 2.5 s after the last
// activity (accepted from 2.45 s on), never while the pointer rests on the bar or the
// scrubber is held, and the pointer hides with it only when canHideCursor says so. Main
// thread; times are the monotonic clock's.
class FullscreenChromeState : public QObject {
    Q_OBJECT

  public:
    static constexpr double kIdleSeconds = 2.5;

    explicit FullscreenChromeState(QObject* parent = nullptr);

    bool controlsVisible() const { return controlsVisible_; }
    bool pointerOverControls = false;
    bool isScrubbing = false;
    std::function<bool()> canHideCursor = [] { return false; };

    // The user did something: show the controls and (re)arm the hide check.
    void noteActivity();
    // Back to the start: controls shown, no check pending, nothing held.
    void stop();

  signals:
    void controlsVisibleChanged(bool visible);
    // The pointer should hide until it next moves.
    void hideCursorRequested();

  private:
    void scheduleHide(double seconds);
    void checkHide();
    void setControlsVisible(bool visible);

    bool controlsVisible_ = true;
    double lastActivity_ = 0;
    QTimer* hideTimer_ = nullptr;
};

}  // namespace vm
