#pragma once

#include <QString>
#include <QWidget>

namespace vm {

// One line of text shortened in the middle when it does not fit (the start and the end of
// a file name stay visible); the whole text is its tooltip.
class MiddleElidedLabel : public QWidget {
  public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace vm
