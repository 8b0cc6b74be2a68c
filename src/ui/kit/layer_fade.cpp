#include "ui/kit/layer_fade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace vm {

LayerFade::LayerFade(QWidget* layer, int milliseconds, QEasingCurve curve)
    : QObject(layer),
      layer_(layer),
      effect_(new QGraphicsOpacityEffect(layer)),
      animation_(new QPropertyAnimation(effect_, "opacity", this)) {
    effect_->setOpacity(0);
    layer->setGraphicsEffect(effect_);
    layer->hide();
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (!shown_)
            layer_->hide();
    });
}

void LayerFade::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    animation_->stop();
    animation_->setStartValue(effect_->opacity());
    animation_->setEndValue(shown ? 1.0 : 0.0);
    if (shown)
        layer_->show();
    animation_->start();
}

double LayerFade::opacity() const {
    return effect_->opacity();
}

}  // namespace vm
