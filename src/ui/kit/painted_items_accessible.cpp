#include "ui/kit/painted_items_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace vm {

namespace {

PaintedItems* itemsOf(QWidget* widget) {
    return dynamic_cast<PaintedItems*>(widget);
}

class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    PaintedItemAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

    bool isValid() const override {
        return widget_ && index_ < itemsOf(widget_)->paintedItemCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(widget_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
            case QAccessible::Name:
                return items()->paintedItemName(index_);
            case QAccessible::Description:
                return items()->paintedItemDescription(index_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = items()->paintedItemRect(index_);
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? items()->paintedItemRole(index_) : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const auto checked = items()->paintedItemChecked(index_);
        s.checkable = checked.has_value();
        s.checked = checked.value_or(false);
        s.disabled = !widget_->isEnabled() || !items()->paintedItemEnabled(index_);
        s.invisible = !widget_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction())
            items()->pressPaintedItem(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    PaintedItems* items() const { return itemsOf(widget_); }

    QPointer<QWidget> widget_;
    int index_;
};

// The widget itself, whose children are its items. Each item's interface is registered
// once and deleted with the widget's.
class PaintedWidgetAccessible : public QAccessibleWidget {
  public:
    explicit PaintedWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    ~PaintedWidgetAccessible() override {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return itemsOf(widget())->paintedItemCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (ids_.size() <= size_t(index)) {
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new PaintedItemAccessible(widget(), int(ids_.size()))));
        }
        return QAccessible::accessibleInterface(ids_[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < ids_.size(); ++i) {
            if (QAccessible::accessibleInterface(ids_[i]) == child)
                return int(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i)->rect().contains(x, y))
                return child(i);
        }
        return nullptr;
    }

  private:
    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object && object->isWidgetType() && itemsOf(static_cast<QWidget*>(object)))
        return new PaintedWidgetAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void installPaintedItemsAccessibility() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        installed = true;
    }
}

}  // namespace vm
