#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QRectF>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QPainter;

namespace vm {

// One symbol of the windows: its name ("record.circle", "scissors", "heart.fill"), the
// freedesktop icon that stands for it in an icon theme (empty where no theme icon means the
// same thing), and our own drawing of it, which every symbol has so that a desktop without
// an icon theme still shows it.
struct Symbol {
    std::string_view name;
    std::string_view themeName;
    void (*draw)(QPainter& painter, const QRectF& square, const QColor& color);
};

// Every symbol, each name once. The anchor grid's nine cells are
// "square.grid.3x3.<cell>.filled" with <cell> one of topleft … bottomright.
std::span<const Symbol> symbolTable();
// The entry of `name`; null for a name the table does not hold.
const Symbol* findSymbol(std::string_view name);

// Our drawing of `name` in `color`, square and centred in `box`; an unknown name draws
// nothing. For symbols painted in a colour of ours (tracks, badges, tinted buttons), whose
// colour a theme's icon would not keep.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);
// Our drawing as an icon of `size` logical pixels, sharp at `devicePixelRatio`.
QIcon symbolIcon(std::string_view name, const QColor& color, int size, double devicePixelRatio);
// For a button in the desktop's own style: the icon theme's icon where the theme has one,
// else our drawing in `color`. Never null for a name in the table.
QIcon themedSymbolIcon(std::string_view name, const QColor& color, int size = 16,
                       double devicePixelRatio = 1.0);
// Gives `button` the themed icon of `name` in the colour `color` takes from the button's
// palette, now and again at every change of that palette (a live switch between light and
// dark), so the symbol never keeps the other appearance's colour. Once per button.
void setThemedSymbolIcon(QAbstractButton* button, std::string_view name,
                         std::function<QColor(const QPalette&)> color);

// A button that is its symbol: the whole `side` square takes clicks and the symbol,
// `symbolSize` across, is drawn in the foreground colour, faded while disabled or pressed.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

  public:
    SymbolButton(std::string_view symbol, int side, double symbolSize, QWidget* parent = nullptr);
    void setSymbol(std::string_view symbol);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override { return {side_, side_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    int side_;
    double symbolSize_;
};

// A symbol shown on its own (a badge, an empty state, a row's mark): drawn `symbolSize`
// across in `color`, or in a colour role of the palette (the text colour unless another is
// set), centred in the widget; it takes no clicks of its own.
class SymbolView : public QWidget {
    Q_OBJECT

  public:
    SymbolView(std::string_view symbol, double symbolSize, QWidget* parent = nullptr);
    void setSymbol(std::string_view symbol);
    void setColor(const QColor& color);
    // Drawn in the palette's `role` from now on, following the palette as it changes.
    void setColorRole(QPalette::ColorRole role);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string symbol_;
    double symbolSize_;
    QColor color_;
    QPalette::ColorRole role_ = QPalette::WindowText;
};

}  // namespace vm
