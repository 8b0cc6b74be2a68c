#pragma once

// The inspector's buttons: pills, swatches, look cards and a panel's main action. Main
// thread.

#include <QAbstractButton>
#include <QPushButton>
#include <QString>
#include <QVariantAnimation>

#include <functional>
#include <vector>

#include "render/color.h"

namespace vm {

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

// The filled accent button of a panel's main action, as wide as the panel, with the
// export symbol before its text.
class ProminentButton : public QPushButton {
  public:
    explicit ProminentButton(const QString& text = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A linear gradient through `colors` from the top-left to the bottom-right of `rect`; one
// colour gives a flat fill.
void fillDiagonal(QPainter& painter, const QRectF& rect, const std::vector<Rgb>& colors,
                  double radius);

}  // namespace vm
