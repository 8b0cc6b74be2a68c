#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "base/json_coder.h"

class QBoxLayout;

namespace vm {

// One choice of a tile picker: a button that knows whether it is the chosen one and whether
// the pointer rests on it; each kind of tile draws itself. Main thread.
class PickerTile : public QAbstractButton {
    Q_OBJECT

  public:
    explicit PickerTile(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Called when the pointer comes onto the tile or leaves it, after isHovered() changed.
    virtual void hoverChanged() {}

  private:
    bool selected_ = false;
    bool hovered_ = false;
};

// How a picker sets out its tiles under its heading.
struct TileArrangement {
    int columns = 0;             // 0: one row; otherwise a grid this many tiles wide
    int spacing = 6;             // between tiles
    bool shareWidth = false;     // one row only: the tiles share the row's width
    int margin = 0;              // around heading and tiles
    int headingSpacing = 6;      // between heading and tiles
    bool centreHeading = false;  // the heading centred instead of leading
    bool quietHeading = false;   // the heading small, semibold, in the secondary colour
};

// A heading over tiles, one per value, the tile of the selected value marked. A click hands
// the tile's value to the picker's callback, also a click on the chosen one; the caller
// decides what a pick of the current value does. Main thread.
class TilePicker : public QWidget {
    Q_OBJECT

  public:
    TilePicker(const QString& heading, const TileArrangement& arrangement,
               QWidget* parent = nullptr);
    // The column the heading and tiles stand in, for what a picker adds below them.
    QBoxLayout* column() const;

  protected:
    void addTile(PickerTile* tile, std::function<void()> onClick);

  private:
    TileArrangement arrangement_;
    QLayout* tiles_;
    int count_ = 0;
};

// A tile picker over every value of an enumeration, in the order of its raw-value table;
// `Tile` is made from a value.
template <class Enum, class Tile>
class EnumTilePicker : public TilePicker {
  public:
    EnumTilePicker(const QString& heading, const TileArrangement& arrangement,
                   std::function<void(Enum)> onPick, QWidget* parent = nullptr)
        : TilePicker(heading, arrangement, parent) {
        for (const auto& [value, name] : json::EnumTable<Enum>::kEntries) {
            auto* tile = new Tile(value, this);
            addTile(tile, [onPick, value = value] { onPick(value); });
            tiles_.push_back(tile);
            values_.push_back(value);
        }
    }

    void setSelection(Enum selection) {
        for (std::size_t i = 0; i < tiles_.size(); ++i)
            tiles_[i]->setSelected(values_[i] == selection);
    }
    const std::vector<Tile*>& tiles() const { return tiles_; }

  private:
    std::vector<Tile*> tiles_;
    std::vector<Enum> values_;
};

}  // namespace vm
