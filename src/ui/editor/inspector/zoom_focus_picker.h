#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vm {

// The still of a zoom with the window the zoomed output will show; dragging the window
// (or clicking anywhere on the picture) pins the zoom's focus. It knows nothing of the
// editor: it is given what to draw and reports the focus as fractions of the picture (x
// from the left, y from the top), kept inside the band where the window stays whole.
// One gesture calls onBegin, onChange one or more times, then onCommit; the footer button
// (shown while a focus is pinned) calls onReset. The owner feeds the new focus back
// through setState. Main thread.
class ZoomFocusPicker : public QWidget {
  public:
    struct State {
        QImage image;                // null while the still is being made
        double aspect = 16.0 / 9.0;  // the recording's width over height
        double scale = 2;            // the zoom level
        std::optional<QPointF> target;
        bool followsCursor = false;
    };
    struct Callbacks {
        std::function<void()> onBegin;
        std::function<void(QPointF)> onChange;
        std::function<void()> onCommit;
        std::function<void()> onReset;
    };

    ZoomFocusPicker(Callbacks callbacks, QWidget* parent = nullptr);
    void setState(State state);
    // Where the window is drawn: the target (or the middle) kept inside the band.
    QPointF center() const;
    // The picture's rectangle in the picker's coordinates.
    QRect pictureRect() const;
    QString hintText() const;
    QPushButton* resetButton() const { return reset_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double effectiveScale() const;
    QPointF clamped(QPointF point) const;
    void report(QPointF position);
    int footerHeight() const;
    void placeFooter();

    Callbacks callbacks_;
    State state_;
    bool dragging_ = false;
    QLabel* hint_;
    QPushButton* reset_;
};

}  // namespace vm
