#pragma once

#include <QImage>
#include <QWidget>

namespace vm {

// Shows the newest frame a player hands out, scaled to fit the widget with its aspect
// ratio kept, on black. Holding the image shares its pixels with the player (no copy).
// Main thread.
class FrameView : public QWidget {
    Q_OBJECT

  public:
    explicit FrameView(QWidget* parent = nullptr);

    // Replaces the frame and schedules a repaint; a null image clears the view.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    // Where the frame is drawn, in widget coordinates (empty without a frame).
    QRect frameRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage frame_;
};

}  // namespace vm
