#include "ui/kit/settings_group.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/editor_colors.h"
#include "ui/kit/panel_style.h"
#include "ui/kit/symbols.h"

namespace vm {

SettingsGroup::SettingsGroup(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(14, 14, 14, 14);
    rows_->setSpacing(8);
}

void SettingsGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect(), 12), isDarkAppearance(palette())
                                              ? QColor::fromRgbF(0.171f, 0.171f, 0.192f)
                                              : QColor(Qt::white));
}

SectionHeader::SectionHeader(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), title_(title), icon_(icon) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->addStretch();
    setMinimumHeight(22);
    setAccessibleName(title);
}

void SectionHeader::addTrailing(QWidget* widget) {
    static_cast<QHBoxLayout*>(layout())->addWidget(widget);
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double middle = (height() - 2) / 2.0;
    drawSymbol(painter, icon_.toStdString(), QRectF(0, middle - 7, 14, 14), accent(palette()));
    QFont font = sized(this->font(), 8.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(font);
    painter.setPen(secondaryLabel(palette()));
    painter.drawText(QRectF(23, 0, width() - 23, height() - 2), Qt::AlignVCenter | Qt::AlignLeft,
                     title_.toUpper());
}

QLabel* captionLabel(const QString& text, bool small, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(captionFont(label->font(), small));
    // The placeholder role is the label colour at the secondary emphasis in the editor's
    // palettes, and it follows a change of appearance where a set colour would not.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* adaptiveGrid(const std::vector<QWidget*>& widgets, int minWidth, int spacing,
                      int rowSpacing) {
    auto* host = new QWidget;
    auto* grid = new QGridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(rowSpacing);
    int columns = std::max(1, (kPanelContentWidth + spacing) / (minWidth + spacing));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        int index = static_cast<int>(i);
        grid->addWidget(widgets[i], index / columns, index % columns);
    }
    for (int column = 0; column < columns; ++column) {
        grid->setColumnStretch(column, 1);
    }
    return host;
}

}  // namespace vm
