#include "ui/editor/inspector/slider_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/continuous_slider.h"
#include "ui/kit/settings_group.h"

namespace vm {

SliderRow::SliderRow(EditSession& edits, const QString& label, double lo, double hi,
                     std::function<std::string(double)> format, std::function<double()> read,
                     std::function<void(double)> write, QWidget* parent)
    : QWidget(parent),
      format_(std::move(format)),
      read_(std::move(read)),
      slider_(new ContinuousSlider(lo, hi, this)),
      value_(captionLabel({}, false, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text = new QLabel(label, this);
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(text);
    layout->addWidget(slider_, 1);
    value_->setWordWrap(false);
    value_->setFixedWidth(44);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value_);
    setAccessibleName(label);
    connect(slider_, &ContinuousSlider::interactionStarted, this,
            [this, &edits] { drag_ = std::make_unique<EditGesture>(edits); });
    connect(slider_, &ContinuousSlider::moved, this, [this, write = std::move(write)](double v) {
        write(v);
        value_->setText(QString::fromStdString(format_(v)));
    });
    connect(slider_, &ContinuousSlider::interactionEnded, this, [this] { drag_.reset(); });
    refresh();
}

SliderRow::SliderRow(EditSession& edits, const QString& label, double ComposeSettings::*field,
                     double lo, double hi, std::function<std::string(double)> format,
                     QWidget* parent)
    : SliderRow(
          edits, label, lo, hi, std::move(format),
          [&edits, field] { return edits.settings().*field; },
          [&edits, field](double value) { edits.setSetting(field, value); }, parent) {}

void SliderRow::refresh() {
    double value = read_();
    slider_->showValue(value);
    if (!slider_->isSliderDown()) {
        value_->setText(QString::fromStdString(format_(value)));
    }
}

QString SliderRow::valueText() const {
    return value_->text();
}

}  // namespace vm
