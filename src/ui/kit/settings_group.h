#pragma once

// The layout pieces every inspector panel is built from: the card its rows lie on, its
// title row, captions and the grid of its choices. They know nothing of the edit, which the
// panels write through the edit session. Main thread.

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace vm {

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

// A caption in the secondary colour that wraps; `small` is the smaller caption style.
QLabel* captionLabel(const QString& text, bool small = false, QWidget* parent = nullptr);
// The panels' content width: the 360-point column less its padding and the card's.
inline constexpr int kPanelContentWidth = 300;
// A grid of `widgets` in order, with as many columns of at least `minWidth` as the
// panel's content width holds, `spacing` apart.
QWidget* adaptiveGrid(const std::vector<QWidget*>& widgets, int minWidth, int spacing,
                      int rowSpacing);

}  // namespace vm
