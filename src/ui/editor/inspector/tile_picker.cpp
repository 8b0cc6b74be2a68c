#include "ui/editor/inspector/tile_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vm {

PickerTile::PickerTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
}

void PickerTile::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void PickerTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    hoverChanged();
    update();
}

void PickerTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    hoverChanged();
    update();
}

TilePicker::TilePicker(const QString& heading, const TileArrangement& arrangement, QWidget* parent)
    : QWidget(parent), arrangement_(arrangement) {
    auto* column = new QVBoxLayout(this);
    const int m = arrangement.margin;
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(arrangement.headingSpacing);
    auto* title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("heading"));
    if (arrangement.quietHeading) {
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 0.88);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        title->setForegroundRole(QPalette::PlaceholderText);
    }
    column->addWidget(title, 0, arrangement.centreHeading ? Qt::AlignHCenter : Qt::Alignment());
    if (arrangement.columns > 0) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(arrangement.spacing);
        grid->setVerticalSpacing(arrangement.spacing);
        tiles_ = grid;
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(arrangement.spacing);
        if (!arrangement.shareWidth)
            row->addStretch(1);
        tiles_ = row;
    }
    column->addLayout(tiles_);
}

QBoxLayout* TilePicker::column() const {
    return static_cast<QBoxLayout*>(layout());
}

void TilePicker::addTile(PickerTile* tile, std::function<void()> onClick) {
    connect(tile, &QAbstractButton::clicked, this, std::move(onClick));
    if (arrangement_.columns > 0) {
        static_cast<QGridLayout*>(tiles_)->addWidget(
            tile, count_ / arrangement_.columns, count_ % arrangement_.columns, Qt::AlignCenter);
    } else if (arrangement_.shareWidth) {
        static_cast<QHBoxLayout*>(tiles_)->addWidget(tile, 1);
    } else {
        // Before the trailing stretch, so the tiles keep to the leading edge.
        static_cast<QHBoxLayout*>(tiles_)->insertWidget(count_, tile);
    }
    ++count_;
}

}  // namespace vm
