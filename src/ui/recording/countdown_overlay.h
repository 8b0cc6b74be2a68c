#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "base/screen.h"

class QTimer;
class QVariantAnimation;

namespace vm {

class InputMonitor;

// The round badge of the countdown: the remaining second, a red ring that fills
// clockwise from the top while the number grows into place, and how to cancel.
class CountdownBadge : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSide = 240;

    explicit CountdownBadge(QWidget* parent = nullptr);
    // Shows a new number and runs its entrance again (0.9 s, easing out).
    void setNumber(int number, int total);
    int number() const { return number_; }
    // The picture of the screen behind the badge, shown through its clear parts.
    void setBackdrop(QPixmap backdrop) { backdrop_ = std::move(backdrop); }
    const QPixmap& backdrop() const { return backdrop_; }
    // How far the entrance has run, 0…1 (tests and screenshots set it).
    void setAppeared(double progress);
    // Where the hint "Press Esc or Ctrl+Alt+R to cancel" is written, whole, in the badge.
    static QRectF hintRect();
    // The dark shape that carries the number and the hint: the disc, and a capsule under the
    // hint where the hint is wider than the disc. It is also the window's shape.
    static QPainterPath backing();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int number_ = 0;
    int total_ = 0;
    double appeared_ = 1;
    QPixmap backdrop_;
    QVariantAnimation* animation_;
    // Made once: the entrance repaints the badge every frame.
    const QPainterPath backing_ = backing();
    const QRectF hintRect_ = hintRect();
};

// One countdown before a recording: the badge on the target's screen, centred on the
// target, one number a second, cancelled by Escape (pressed anywhere; one pressed in a
// window of ours goes no further) or by cancel(). Main thread; one run per object.
class CountdownOverlay : public QObject {
    Q_OBJECT
  public:
    explicit CountdownOverlay(QObject* parent = nullptr);
    ~CountdownOverlay() override;

    // Counts `seconds` down on the screen of `centeredOn` (the main screen without one) and
    // calls `done` with true when it ran out (at once when seconds < 1 or there is no
    // screen) or false when it was cancelled.
    void run(int seconds, std::optional<Rect> centeredOn, std::function<void(bool)> done);
    // Ends a running countdown as cancelled; its panel is gone when this returns.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // The badge while the countdown runs, else nothing.
    CountdownBadge* badge() const { return badge_.get(); }

    // Where the badge's bottom-left corner goes: centred on `center`, kept 8 points
    // inside the screen's frame.
    static Point badgeOrigin(const Rect& screenFrame, Point center);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void poll();
    void showNumber(int n);
    void finish();

    std::unique_ptr<CountdownBadge> badge_;
    std::unique_ptr<InputMonitor> globalKeys_;
    QTimer* timer_;
    std::function<void(bool)> done_;
    int total_ = 0;
    int number_ = 0;
    int polls_ = 0;
    bool cancelled_ = false;
};

}  // namespace vm
