#pragma once

#include <QWidget>

class QTimer;

namespace vm {

// A small indeterminate progress indicator: an arc in the label colour that turns while
// the indicator is shown.
class Spinner : public QWidget {
    Q_OBJECT

  public:
    explicit Spinner(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace vm
