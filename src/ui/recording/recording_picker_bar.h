#pragma once

#include <QWidget>

#include <vector>

#include "ui/kit/painted_items_accessible.h"
#include "ui/recording/recording_picker_model.h"

namespace vm {

class Preferences;

// The picker's dark floating bar: the three modes, the sound, microphone and camera
// switches, the countdown, Cancel and Start, and under them a hint or the picked target.
// It reads and changes the picker model and four preferences ("recordSystemAudio",
// "recordMicrophone", "recordCamera", "countdownSeconds"), stored at once and shown
// again when another window changes them.
// A child of one screen overlay; main thread.
class RecordingPickerBar : public QWidget, public PaintedItems {
    Q_OBJECT
  public:
    // The margin around the bar that its shadow paints into.
    static constexpr int kShadowMargin = 28;

    RecordingPickerBar(RecordingPickerModel& model, Preferences& preferences,
                       QWidget* parent = nullptr);

    // The bar itself inside the widget (without the shadow's margin).
    QRect barRect() const;
    QSize sizeHint() const override;
    // Recomputes the layout after the model changed (the hint may change the width).
    void refresh();

    // The next countdown value after a press: 0 → 3 → 5 → 10 → 0, anything else → 5.
    static int nextCountdown(int seconds);

    enum class Kind { pill, toggle, countdown, cancel, start };
    struct Item {
        Kind kind;
        int index;  // the mode's or the switch's position
        QRectF rect;
    };
    const std::vector<Item>& items() const { return items_; }
    // The tooltip of an item.
    QString tooltip(const Item& item) const;

    // The items as assistive technology reads them: the modes as choices, the switches as
    // check boxes, the countdown, Cancel and Start as buttons.
    int paintedItemCount() const override { return int(items_.size()); }
    QString paintedItemName(int index) const override;
    QString paintedItemDescription(int index) const override;
    QRect paintedItemRect(int index) const override;
    QAccessible::Role paintedItemRole(int index) const override;
    std::optional<bool> paintedItemChecked(int index) const override;
    bool paintedItemEnabled(int index) const override;
    void pressPaintedItem(int index) override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* event) override;

  private:
    void layoutItems();
    const Item* itemAt(QPointF p) const;
    void press(const Item& item);
    QString hint() const;
    bool canStart() const { return model_.target().has_value(); }
    int countdownSeconds() const;
    bool toggleValue(int index) const;

    RecordingPickerModel& model_;
    Preferences& preferences_;
    std::vector<Item> items_;
    std::vector<QRectF> dividers_;
    QRectF hintRect_;
    QSize barSize_;
    int hoveredPill_ = -1;
    QString shown_;  // what the last refresh drew
};

}  // namespace vm
