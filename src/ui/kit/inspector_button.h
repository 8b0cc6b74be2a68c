#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QSlider>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

#include "render/color.h"
#include "ui/kit/painted_items_accessible.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace vm {

// The parts every inspector panel is built from; they know nothing of the edit, which the
// panels write through the edit session. Main thread.

// The card a panel's rows lie on: white in the light appearance, (0.171, 0.171, 0.192) in
// the dark one, radius 12, the rows 14 points inside and 8 points apart.
class SettingsGroup : public QWidget {
  public:
    explicit SettingsGroup(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return rows_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* rows_;
};

// A panel's title row: its symbol in the accent colour, the title in upper case, and
// optionally a control at the trailing edge.
class SectionHeader : public QWidget {
  public:
    // `icon`: the name of the symbol drawn, in the accent colour, before the title.
    SectionHeader(const QString& title, const QString& icon, QWidget* parent = nullptr);
    void addTrailing(QWidget* widget);
    const QString& symbol() const { return icon_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    QString icon_;
};

// A slider without steps over a real range that says when a drag starts and ends. A press
// anywhere on it puts the value there; keys move it in hundredths of the range, each key
// press an interaction of its own, and so does each wheel notch while it has the focus.
// Without the focus a wheel over it scrolls what holds it.
class ContinuousSlider : public QSlider {
    Q_OBJECT

  public:
    ContinuousSlider(double lo, double hi, QWidget* parent = nullptr);
    double realValue() const;
    // Shows `value` unless a drag is under way; says nothing.
    void showValue(double value);

  signals:
    void interactionStarted();
    void moved(double value);
    void interactionEnded();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void moveTo(int x);
    void step(int steps);

    double lo_;
    double hi_;
    bool dragging_ = false;
};

// The inspector's own buttons: a selected state that the model decides, and a slight
// growth about the centre while the pointer is over them (none at a scale of 1), eased
// out over `hoverMilliseconds` each way.
class InspectorButton : public QAbstractButton {
  public:
    InspectorButton(double hoverScale, int hoverMilliseconds, QWidget* parent);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The scale drawn now, 1 … the hover scale.
    double shownScale() const { return shownScale_; }

  protected:
    // A painter over the button, antialiased, dimmed while disabled and grown on hover.
    void beginPainting(QPainter& painter) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void growTo(double scale);

    double hoverScale_;
    double shownScale_ = 1;
    QVariantAnimation* growth_;
    bool selected_ = false;
};

// A rounded pill with one or two lines (name, then a smaller subtitle), filled with the
// accent at 0.18 and outlined in it while selected, else the text colour at 0.06.
class PillButton : public InspectorButton {
  public:
    PillButton(const QString& name, const QString& subtitle = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString subtitle_;
};

// A clickable colour or gradient, 40 points high with room for its selection ring, grown
// by 5 % while the pointer is over it. `fill` paints the swatch's inside.
class SwatchButton : public InspectorButton {
  public:
    using Fill = std::function<void(QPainter&, const QRectF&)>;
    SwatchButton(const QString& help, Fill fill, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Fill fill_;
};

// A preview card of a look: a gradient through `colors` with a small window on it, and
// the name below; no selected state.
class StyleCard : public InspectorButton {
  public:
    StyleCard(const QString& name, std::vector<Rgb> colors, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<Rgb> colors_;
};

// A row of equal segments, one chosen; a click on another says `chosen` with its index.
// Assistive technology reads each segment as a choice of its own.
class SegmentedPicker : public QWidget, public PaintedItems {
    Q_OBJECT

  public:
    // An empty label draws none: the segments take the whole width.
    SegmentedPicker(const QString& label, const QStringList& items, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setCurrent(int index);
    int current() const { return current_; }
    // The segment's rectangle, for gestures in tests.
    QRect segmentRect(int index) const;

    int paintedItemCount() const override { return int(items_.size()); }
    QString paintedItemName(int index) const override { return items_[index]; }
    QRect paintedItemRect(int index) const override { return segmentRect(index); }
    QAccessible::Role paintedItemRole(int) const override { return QAccessible::RadioButton; }
    std::optional<bool> paintedItemChecked(int index) const override { return index == current_; }
    void pressPaintedItem(int index) override { emit chosen(index); }

  signals:
    void chosen(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QRect track() const;

    QString label_;
    QStringList items_;
    int current_ = -1;
};

// A labelled menu picker: the label, then a pop-up list; -1 shows no item chosen.
class MenuPicker : public QWidget {
    Q_OBJECT

  public:
    MenuPicker(const QString& label, const QStringList& items, QWidget* parent = nullptr);
    void setCurrent(int index);
    QComboBox* combo() const { return combo_; }

  signals:
    void chosen(int index);

  private:
    QComboBox* combo_;
};

// The filled accent button of a panel's main action, as wide as the panel, with the
// export symbol before its text.
class ProminentButton : public QPushButton {
  public:
    explicit ProminentButton(const QString& text = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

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

// A caption in the secondary colour that wraps; `small` is the smaller caption style.
QLabel* captionLabel(const QString& text, bool small = false, QWidget* parent = nullptr);
// A linear gradient through `colors` from the top-left to the bottom-right of `rect`; one
// colour gives a flat fill.
void fillDiagonal(QPainter& painter, const QRectF& rect, const std::vector<Rgb>& colors,
                  double radius);
// The panels' content width: the 360-point column less its padding and the card's.
inline constexpr int kPanelContentWidth = 300;
// A grid of `widgets` in order, with as many columns of at least `minWidth` as the
// panel's content width holds, `spacing` apart.
QWidget* adaptiveGrid(const std::vector<QWidget*>& widgets, int minWidth, int spacing,
                      int rowSpacing);

}  // namespace vm
