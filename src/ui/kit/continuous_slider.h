#pragma once

#include <QSlider>

namespace vm {

// A slider without steps over a real range that says when a drag starts and ends. A press
// anywhere on it puts the value there; keys move it in hundredths of the range, each key
// press an interaction of its own, and so does each wheel notch while it has the focus.
// Without the focus a wheel over it scrolls what holds it.
class ContinuousSlider : public QSlider {
    Q_OBJECT

  public:
    ContinuousSlider(double lo, double hi, QWidget* parent = nullptr);
    double realValue() const;
    // Shows `value` unless a drag is under way; says nothing.
    void showValue(double value);

  signals:
    void interactionStarted();
    void moved(double value);
    void interactionEnded();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void moveTo(int x);
    void step(int steps);

    double lo_;
    double hi_;
    bool dragging_ = false;
};

}  // namespace vm
