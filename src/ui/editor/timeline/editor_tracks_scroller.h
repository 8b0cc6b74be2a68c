#pragma once

#include <QWidget>

class QScrollArea;
class QPushButton;
class QVariantAnimation;

namespace vm {

class LayerFade;

// The vertical scroller of the track stack below the splitter. It measures its content's
// height for the stage layout (reported when it changes by more than half a point), fades
// the top and bottom edges while content lies beyond them, and while content lies below
// shows a "More tracks" pill that scrolls to the end. Main thread.
class EditorTracksScroller : public QWidget {
    Q_OBJECT

  public:
    // Takes ownership of `content`.
    explicit EditorTracksScroller(QWidget* content, QWidget* parent = nullptr);

    double contentHeight() const { return reportedHeight_; }
    bool canScrollUp() const { return canScrollUp_; }
    bool canScrollDown() const { return canScrollDown_; }
    void scrollToEnd();
    // Scrolls the least that shows `child` (a widget inside the content) whole.
    void ensureVisible(QWidget* child);

  signals:
    void contentHeightChanged(double height);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void contentChanged();
    void updateEdges();
    void layoutOverlays();

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* topFade_ = nullptr;
    QWidget* bottomFade_ = nullptr;
    QPushButton* pill_ = nullptr;
    LayerFade* topFadeIn_ = nullptr;
    LayerFade* bottomFadeIn_ = nullptr;
    LayerFade* pillFadeIn_ = nullptr;
    QVariantAnimation* scrolling_ = nullptr;
    double reportedHeight_ = -1;
    bool canScrollUp_ = false;
    bool canScrollDown_ = false;
};

}  // namespace vm
