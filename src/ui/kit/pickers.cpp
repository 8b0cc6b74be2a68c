#include "ui/kit/pickers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/kit/editor_colors.h"
#include "ui/kit/panel_style.h"

namespace vm {

SegmentedPicker::SegmentedPicker(const QString& label, const QStringList& items, QWidget* parent)
    : QWidget(parent), label_(label), items_(items) {
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Before anything makes the picker's accessible interface, which is made once.
    installPaintedItemsAccessibility();
    setAccessibleName(label);
}

void SegmentedPicker::setCurrent(int index) {
    if (current_ != index) {
        current_ = index;
        update();
    }
}

QSize SegmentedPicker::sizeHint() const {
    int widest = 0;
    for (const QString& item : items_)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item));
    return {track().left() + int(items_.size()) * (widest + 24), 24};
}

QRect SegmentedPicker::track() const {
    // A picker whose label stands elsewhere (a form's row, or none at all) starts at its edge.
    int labelWidth = label_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(label_) + 8;
    return QRect(labelWidth, 1, width() - labelWidth, height() - 2);
}

QRect SegmentedPicker::segmentRect(int index) const {
    QRect box = track();
    int count = static_cast<int>(items_.size());
    int left = box.left() + box.width() * index / count;
    int right = box.left() + box.width() * (index + 1) / count;
    return QRect(left, box.top(), right - left, box.height());
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    painter.drawText(QRect(0, 0, track().left(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     label_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(text, 0.08));
    painter.drawRoundedRect(track(), 6, 6);
    bool dark = isDarkAppearance(palette());
    for (int i = 0; i < items_.size(); ++i) {
        QRectF segment = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        if (i == current_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dark ? QColor(99, 99, 104) : QColor(Qt::white));
            painter.drawRoundedRect(segment, 5, 5);
        }
        painter.setPen(text);
        painter.drawText(segment, Qt::AlignCenter, items_[i]);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < items_.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            emit chosen(i);
            return;
        }
    }
}

MenuPicker::MenuPicker(const QString& label, const QStringList& items, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new QLabel(label, this));
    combo_->addItems(items);
    combo_->setCurrentIndex(-1);
    layout->addWidget(combo_, 1);
    setAccessibleName(label);
    connect(combo_, &QComboBox::activated, this, &MenuPicker::chosen);
}

void MenuPicker::setCurrent(int index) {
    QSignalBlocker block(combo_);
    combo_->setCurrentIndex(index);
}

}  // namespace vm
