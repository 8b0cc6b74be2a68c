#include "ui/editor/timeline/editor_track_stack.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vm {

namespace {
constexpr int kBarSpacing = 12;
constexpr double kLockedOpacity = 0.45;
}  // namespace

EditorTrackStack::EditorTrackStack(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kBarSpacing);
    before_ = makeGroup(stack);
    narration_ = new QWidget(this);
    auto* narrationLayout = new QVBoxLayout(narration_);
    narrationLayout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(narration_);
    after_ = makeGroup(stack);
    stack->addStretch();
    auto slotIn = [](QVBoxLayout* layout, QWidget* parent) {
        auto* slot = new QWidget(parent);
        auto* inner = new QVBoxLayout(slot);
        inner->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(slot);
        return slot;
    };
    slots_[static_cast<int>(Bar::clip)] = slotIn(before_.layout, before_.widget);
    slots_[static_cast<int>(Bar::audio)] = slotIn(before_.layout, before_.widget);
    slots_[static_cast<int>(Bar::narration)] = narration_;
    slots_[static_cast<int>(Bar::zoom)] = slotIn(after_.layout, after_.widget);
    slots_[static_cast<int>(Bar::scenes)] = slotIn(after_.layout, after_.widget);
    slots_[static_cast<int>(Bar::text)] = slotIn(after_.layout, after_.widget);
    slots_[static_cast<int>(Bar::blur)] = slotIn(after_.layout, after_.widget);
    updateSlots();
}

EditorTrackStack::Group EditorTrackStack::makeGroup(QVBoxLayout* stack) {
    Group group;
    group.widget = new QWidget(this);
    group.layout = new QVBoxLayout(group.widget);
    group.layout->setContentsMargins(0, 0, 0, 0);
    group.layout->setSpacing(kBarSpacing);
    group.opacity = new QGraphicsOpacityEffect(group.widget);
    group.opacity->setOpacity(1);
    group.opacity->setEnabled(false);  // no offscreen pass while fully opaque
    group.widget->setGraphicsEffect(group.opacity);
    group.fade = new QVariantAnimation(group.widget);
    group.fade->setDuration(200);
    group.fade->setEasingCurve(QEasingCurve::OutCubic);
    QGraphicsOpacityEffect* effect = group.opacity;
    connect(group.fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) {
        effect->setOpacity(v.toDouble());
        effect->setEnabled(v.toDouble() < 1);
    });
    group.shield = new QWidget(group.widget);
    group.shield->hide();
    group.widget->installEventFilter(this);
    stack->addWidget(group.widget);
    return group;
}

void EditorTrackStack::setBar(Bar which, QWidget* view) {
    QWidget* slot = slots_[static_cast<int>(which)];
    auto* layout = static_cast<QVBoxLayout*>(slot->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (view) {
        layout->addWidget(view);
    }
    updateSlots();
}

QWidget* EditorTrackStack::bar(Bar which) const {
    QLayout* layout = slots_[static_cast<int>(which)]->layout();
    return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

void EditorTrackStack::setScenesBarShown(bool shown) {
    scenesShown_ = shown;
    updateSlots();
}

void EditorTrackStack::updateSlots() {
    for (int i = 0; i < kBarCount; ++i) {
        bool filled = slots_[i]->layout()->count() > 0;
        slots_[i]->setVisible(filled && (i != static_cast<int>(Bar::scenes) || scenesShown_));
    }
    auto anyShown = [](QVBoxLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            if (!layout->itemAt(i)->widget()->isHidden()) {
                return true;
            }
        }
        return false;
    };
    before_.widget->setVisible(anyShown(before_.layout));
    after_.widget->setVisible(anyShown(after_.layout));
}

bool EditorTrackStack::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        for (Group* group : {&before_, &after_}) {
            if (watched == group->widget) {
                group->shield->setGeometry(group->widget->rect());
            }
        }
    }
    return false;
}

void EditorTrackStack::setLocked(bool locked) {
    if (locked == locked_) {
        return;
    }
    locked_ = locked;
    for (Group* group : {&before_, &after_}) {
        group->shield->setGeometry(group->widget->rect());
        group->shield->setVisible(locked);
        group->shield->raise();
        group->fade->stop();
        group->fade->setStartValue(group->opacity->opacity());
        group->fade->setEndValue(locked ? kLockedOpacity : 1.0);
        group->fade->start();
    }
}

}  // namespace vm
