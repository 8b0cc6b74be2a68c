#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "base/geometry.h"

class QGraphicsOpacityEffect;
class QSlider;
class QVariantAnimation;

namespace vm {

class TeleprompterModel;
class TeleprompterPanel;
class TeleprompterTextView;

// The teleprompter panel's content: a dark translucent card with the script, a toolbar
// (move handle, edit, auto-scroll with slower and faster, text size, opacity, hide) and a
// resize grip, both shown while the pointer is over the panel or while the script is
// edited. Every control writes the model, which stores its key; the move handle and the
// grip drag the panel and store "tp.frame" when the drag ends. Main thread.
class TeleprompterView : public QWidget {
    Q_OBJECT

  public:
    // What the toolbar asks of the panel's owner.
    struct Actions {
        std::function<void()> beginEditing;
        std::function<void()> endEditing;
        std::function<void()> hide;
    };

    TeleprompterView(Actions actions, TeleprompterModel& model, QWidget* parent = nullptr);

    // The owner says whether the panel is on screen: the script scrolls only while it is.
    void setShown(bool shown);

    TeleprompterTextView& textView() { return *text_; }
    bool hovering() const { return hovering_; }
    // The toolbar's and grip's opacity (animated between 0 and 1).
    double chromeOpacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class IconButton;
    enum class Drag { move, resize };
    QWidget* makeToolbar();
    void setHovering(bool hovering);
    void refresh();
    void updateChrome();
    void dragChanged(Drag drag, QPoint translation);
    void dragEnded();

    TeleprompterPanel* hostPanel() const;

    Actions actions_;
    bool shown_ = false;
    TeleprompterModel& model_;
    TeleprompterTextView* text_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QWidget* grip_ = nullptr;
    IconButton* editButton_ = nullptr;
    IconButton* autoScrollButton_ = nullptr;
    IconButton* slowerButton_ = nullptr;
    IconButton* fasterButton_ = nullptr;
    QGraphicsOpacityEffect* toolbarFade_ = nullptr;
    QGraphicsOpacityEffect* gripFade_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QSlider* opacity_ = nullptr;
    bool hovering_ = false;
    // The panel's frame when the current drag began; none outside a drag.
    std::optional<Rect> dragStart_;
};

}  // namespace vm
