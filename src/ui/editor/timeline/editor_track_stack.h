#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QVBoxLayout;

namespace vm {

// The timeline bars of the editor in their fixed order, 12 points apart: clip, audio,
// narration, zoom, scenes, text, blur. Each bar has a slot that its own view fills; a slot
// holding nothing takes no room. While a narration take is under way every group but the
// narration bar is dimmed to 0.45 and takes no input. Main thread.
class EditorTrackStack : public QWidget {
    Q_OBJECT

  public:
    enum class Bar { clip, audio, narration, zoom, scenes, text, blur };
    static constexpr int kBarCount = 7;

    explicit EditorTrackStack(QWidget* parent = nullptr);

    // Puts `view` into the bar's slot (replacing what was there; the stack owns it).
    void setBar(Bar bar, QWidget* view);
    QWidget* bar(Bar bar) const;
    // The scenes bar shows only for a recording with a webcam movie.
    void setScenesBarShown(bool shown);
    void setLocked(bool locked);
    bool isLocked() const { return locked_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Group {
        QWidget* widget = nullptr;
        QVBoxLayout* layout = nullptr;
        QGraphicsOpacityEffect* opacity = nullptr;
        QVariantAnimation* fade = nullptr;
        QWidget* shield = nullptr;  // over the group while locked: takes the pointer's input
    };
    Group makeGroup(QVBoxLayout* stack);
    void updateSlots();

    Group before_;  // clip and audio
    QWidget* narration_ = nullptr;
    Group after_;  // zoom, scenes, text, blur
    QWidget* slots_[kBarCount] = {};
    bool scenesShown_ = false;
    bool locked_ = false;
};

}  // namespace vm
