#pragma once

#include <QWidget>

class QPainter;
class QTimer;

namespace vm {

// A small indeterminate progress indicator: an arc in the label colour that turns while
// the indicator is shown.
class Spinner : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSize = 14;
    // The arc turns one step of kStepDegrees every kStepMs.
    static constexpr int kStepMs = 80;
    static constexpr int kStepDegrees = 30;

    explicit Spinner(QWidget* parent = nullptr);

    // The arc in `box` (a kSize square) at `angle` degrees in `ink` at 70 %, for views that
    // paint their own; currentAngle() is where a spinner stands now by the clock.
    static void paint(QPainter& painter, const QRectF& box, const QColor& ink, int angle);
    static int currentAngle();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace vm
