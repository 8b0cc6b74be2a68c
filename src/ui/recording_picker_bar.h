#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "ui/recording_picker_model.h"

namespace vm {

class Preferences;

// The picker's dark floating bar: the three modes, the sound, microphone and camera
// switches, the countdown, Cancel and Start, and under them a hint or the picked target.
// It reads and changes the picker model and four preferences ("recordSystemAudio",
// "recordMicrophone", "recordCamera", "countdownSeconds"), stored at once and shown
// again when another window changes them.
// A child of one screen overlay; main thread.
class RecordingPickerBar : public QWidget {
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
    // What assistive technology reads of an item: its name, whether it is on (for the
    // modes and switches), whether it can be pressed, and pressing it as a click does.
    QString accessibleName(const Item& item) const;
    std::optional<bool> itemChecked(const Item& item) const;
    bool itemEnabled(const Item& item) const;
    void pressItem(size_t index);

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
