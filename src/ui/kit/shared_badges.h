#pragma once

#include <QObject>
#include <QWidget>

class QBoxLayout;
class QGraphicsEffect;

namespace vm {

// The application icon at `size` points (library header, update sheet, welcome, about).
class AppIconBadge : public QWidget {
    Q_OBJECT

  public:
    explicit AppIconBadge(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int size_;
};

// Adds to `row` a badge `size` points across that takes only size − 2 × `overhang` points
// of the row's room and spills `overhang` points over each side of it, with a soft shadow
// (black at 18 %, 2 points down) in that spill. The badge is a
// child of `owner` (which must hold the row's widget), so that nothing between clips it,
// and follows its place in the row whenever the row is laid out again.
AppIconBadge* addOverhangingBadge(QBoxLayout* row, QWidget* owner, int size, int overhang);

// The one-line reminder of the global record shortcut: "Press [Ctrl+Alt+R] to start
// recording on any screen", never wrapped.
class RecordShortcutHint : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kHelp =
        "Starts at once, from any app: records the screen under the pointer — or, in Window "
        "mode, the window under it. Press Ctrl+Alt+R again to stop.";
    explicit RecordShortcutHint(QWidget* parent = nullptr);
};

// Hover effects for borderless buttons; each watches the widget it is installed on and
// repaints it. HoverHighlight fills a rounded rectangle behind the content with the text
// colour at 8 % while the pointer is over it; HoverBrighten raises the brightness of what
// the widget draws (and only that: the corners of a rounded button stay as they are) by
// 0.06. Neither animates.
class HoverHighlight : public QObject {
    Q_OBJECT

  public:
    HoverHighlight(QWidget* target, double cornerRadius);
    bool hovering() const { return hovering_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* target_;
    double cornerRadius_;
    bool hovering_ = false;
};

class HoverBrighten : public QObject {
    Q_OBJECT

  public:
    static constexpr double kBrightness = 0.06;
    // Takes the widget's graphics effect, which must be free.
    explicit HoverBrighten(QWidget* target);
    bool hovering() const { return hovering_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* target_;
    QGraphicsEffect* effect_;
    bool hovering_ = false;
};

}  // namespace vm
