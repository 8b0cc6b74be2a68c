#pragma once

#include <QWidget>

class QPainter;
class QTimer;

namespace vm {

// The small indeterminate progress indicator of badges and bar headers: a 270-degree arc of
// the text colour at 70 %, 2 points wide, turning 30 degrees every 80 ms while shown, in a
// 14-point square. Main thread.
class ProgressSpinner : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSize = 14;

    explicit ProgressSpinner(QWidget* parent = nullptr);

    // The arc in `box` (a kSize square) at `angle` degrees, for views that paint their own.
    static void paint(QPainter& painter, const QRectF& box, const QColor& ink, int angle);
    // The angle a spinner shows now, for views that repaint on their own clock.
    static int currentAngle();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* timer_ = nullptr;
    int angle_ = 0;
};

}  // namespace vm
