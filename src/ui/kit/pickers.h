#pragma once

// The inspector's pickers of one choice among several: a row of segments and a pop-up menu.
// Main thread.

#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/kit/painted_items_accessible.h"

class QComboBox;

namespace vm {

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

}  // namespace vm
