#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "base/geometry.h"
#include "platform/x11/screen_space.h"

namespace vm {

// The teleprompter's window: borderless, above ordinary windows on every desktop (left to
// no window manager's care, so it follows every workspace and never shows in a task
// list), kept out of every recording like every window of ours. It takes the keyboard only
// while `editable` (the script is being edited); a click on it never activates the
// application by itself.
//
// The panel's alpha is the window's opacity where a compositing manager runs. Without
// one, X11 cannot blend a window with what lies behind it, so the panel paints a picture
// of the screen taken while it was off screen and blends its content over that picture
// itself. Main thread.
class TeleprompterPanel : public QWidget {
    Q_OBJECT

  public:
    // `space` converts the global frames; `compositing`: whether a compositing manager
    // blends windows.
    TeleprompterPanel(const Rect& frame, const ScreenSpace& space, bool compositing);
    ~TeleprompterPanel() override;

    // The content, filling the panel; the panel owns it.
    void setContent(QWidget* content);

    bool editable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

    // The frame in global points; setting it moves and resizes the window at once.
    Rect frame() const;
    void setFrame(const Rect& frame);

    // Shows the panel in front without activating the application; without a compositor
    // the screen behind it is pictured first. Ordering out keeps place and size.
    void orderFront();
    void orderOut();

    // What the panel blends over without a compositor: `picture` showing the screen area
    // whose top-left corner is `origin` (the toolkit's screen coordinates).
    void setBackdrop(const QPixmap& picture, QPoint origin);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    class Veil;
    void paintBackdrop(QPainter& painter, double opacity);

    ScreenSpace space_;
    bool compositing_;
    bool editable_ = false;
    double alpha_ = 1;
    QWidget* content_ = nullptr;
    Veil* veil_ = nullptr;
    QPixmap backdrop_;
    QPoint backdropOrigin_;
};

}  // namespace vm
