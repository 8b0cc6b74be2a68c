#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace vm {

// One line of text shortened where it does not fit (the middle keeps the start and the end
// of a file name, the right end suits a title); the whole text is its tooltip. It asks for
// its whole text's width but needs no more than a few characters, so no window's minimum
// size follows the text.
class ElidedLabel : public QWidget {
  public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The text as drawn at the present width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
    QString text_;
};

// A name inside a sentence (an alert's text), shortened in the middle to at most `width`
// pixels of `font`: an alert wraps its text at spaces, and a name of 255 bytes without one
// would otherwise widen the alert past the screen.
QString elidedName(const QString& name, const QFont& font, int width = 320);

}  // namespace vm
