#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vm {

// The handle between the preview and the track viewport: a capsule that widens and
// darkens while hovered or dragged, with the up-down resize cursor exactly then. A drag
// reports its vertical translation since it began (down is positive); a double click
// asks for the default split. It keeps only the state of the gesture. Main thread.
class EditorStageSplitter : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 16;

    explicit EditorStageSplitter(QWidget* parent = nullptr);
    ~EditorStageSplitter() override;

    bool isDragging() const { return dragging_; }

  signals:
    void dragBegan();
    void dragged(double translation);
    void dragEnded();
    void resetRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void endDrag();
    void animateTo(bool emphasised);

    bool hovering_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    double pressY_ = 0;    // global y of the press
    double emphasis_ = 0;  // 0 at rest, 1 hovered or dragged (animated)
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace vm
