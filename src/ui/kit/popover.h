#pragma once

#include <QWidget>

#include <functional>

namespace vm {

// A popover of the editor's bars: a borderless pop-up window holding one content widget on
// the window colour with a hairline border, placed above a button (below it when there is
// no room above), kept on the button's screen. Closing it any way but closeQuietly (a
// click outside, Escape) tells `dismissed`. Main thread.
class Popover : public QWidget {
  public:
    Popover(QWidget* owner, std::function<void()> dismissed);
    void setContent(QWidget* content);
    // Shows the popover over `anchor` in `anchor`'s palette.
    void showAbove(QWidget* anchor);
    void closeQuietly();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::function<void()> dismissed_;
    bool quiet_ = false;
};

}  // namespace vm
