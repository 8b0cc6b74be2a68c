#pragma once

#include <QObject>

class QScrollArea;

namespace vm {

// Keeps a turning wheel with a scrolling column of controls: a wheel over a control that
// does not have the focus scrolls the column instead of changing the control (a drop-down,
// a slider or a picker passed over while scrolling must keep its value). A control the user
// has focused, by a click or the keyboard, takes the wheel as usual, and so do the control's
// own pop-up windows. Watches every widget the column holds, also those added later; owned
// by the column. Main thread.
class ColumnWheel : public QObject {
  public:
    explicit ColumnWheel(QScrollArea* column);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(QObject* object);

    QScrollArea* column_;
};

}  // namespace vm
