#pragma once

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "media/player/player.h"

namespace vm {

// Shows the frames of a player, fitted into the widget with their aspect kept, on black
// (letterboxed or pillarboxed). The view keeps the player it was made with. Holding a
// frame shares its pixels with the player; while the view is on screen it tells the
// player its size in device pixels, so frames arrive composed and scaled to what is shown
// and painting draws them without scaling. Main thread.
class PlayerView : public QWidget {
    Q_OBJECT

  public:
    // `player` may be null: the view then shows only what setFrame gives it.
    explicit PlayerView(media::Player* player, QWidget* parent = nullptr);
    ~PlayerView() override;

    media::Player* player() const { return player_; }

    // Replaces the frame and schedules a repaint; a null image clears the view.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }
    // Where the video lies in widget coordinates: the fitted frame, or the whole widget
    // while there is no frame (or only a degenerate one).
    QRect videoRect() const;
    // videoRect() on the screen, in global coordinates; absent while the view is not shown.
    std::optional<QRect> videoFrameOnScreen() const;
    // Draws the view as a rounded frame of `radius` with a 1-point `border` inside its
    // edge, the corners outside it filled with `surround` (the colour behind the view).
    void setFrameStyle(double radius, QColor surround, QColor border);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void tellDisplaySize();
    void paintFrame(QPainter& painter);

    QPointer<media::Player> player_;
    QImage frame_;
    double radius_ = 0;
    QColor surround_;
    QColor border_;
};

}  // namespace vm
