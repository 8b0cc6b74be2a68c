#pragma once

// Items a widget only paints (the picker bar's modes and switches, a segmented picker's
// segments) as assistive technology reads them: each is an element of its own with a
// name, a role, a checked state where it has one, and its place on the screen, and can be
// pressed as a click presses it, so a screen reader finds what the widget draws. Main
// thread.

#include <QAccessible>
#include <QRect>
#include <QString>
#include <optional>

namespace vm {

// What a painting widget says of its items. The widget inherits it beside QWidget and
// calls installPaintedItemsAccessibility() once it is made.
class PaintedItems {
  public:
    virtual ~PaintedItems() = default;
    virtual int paintedItemCount() const = 0;
    virtual QString paintedItemName(int index) const = 0;
    virtual QString paintedItemDescription(int) const { return {}; }
    // In the widget's coordinates.
    virtual QRect paintedItemRect(int index) const = 0;
    virtual QAccessible::Role paintedItemRole(int index) const = 0;
    // On or off for a choice or a switch; nothing for a plain button.
    virtual std::optional<bool> paintedItemChecked(int index) const = 0;
    virtual bool paintedItemEnabled(int) const { return true; }
    virtual void pressPaintedItem(int index) = 0;
};

// Installs the accessibility factory for widgets that inherit PaintedItems; later calls
// do nothing.
void installPaintedItemsAccessibility();

}  // namespace vm
