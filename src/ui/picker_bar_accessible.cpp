#include "ui/picker_bar_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <vector>

#include "ui/recording_picker_bar.h"

namespace vm {

namespace {

class BarItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    BarItemAccessible(RecordingPickerBar* bar, size_t index) : bar_(bar), index_(index) {}

    bool isValid() const override { return bar_ && index_ < bar_->items().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_.data());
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
                return bar_->accessibleName(item());
            case QAccessible::Description:
                return bar_->tooltip(item());
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = item().rect.toAlignedRect();
        return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        if (!isValid())
            return QAccessible::Button;
        switch (item().kind) {
            case RecordingPickerBar::Kind::pill:
                return QAccessible::RadioButton;
            case RecordingPickerBar::Kind::toggle:
                return QAccessible::CheckBox;
            default:
                return QAccessible::Button;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = false;
        const auto checked = bar_->itemChecked(item());
        s.checkable = checked.has_value();
        s.checked = checked.value_or(false);
        s.disabled = !bar_->itemEnabled(item());
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (isValid() && name == pressAction())
            bar_->pressItem(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    const RecordingPickerBar::Item& item() const { return bar_->items()[index_]; }

    QPointer<RecordingPickerBar> bar_;
    size_t index_;
};

// The bar itself, whose children are its items. Each item's interface is registered once
// and deleted with the bar's.
class BarAccessible : public QAccessibleWidget {
  public:
    explicit BarAccessible(RecordingPickerBar* bar)
        : QAccessibleWidget(bar, QAccessible::ToolBar) {}
    ~BarAccessible() override {
        for (QAccessible::Id id : ids_)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(bar()->items().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        while (ids_.size() <= size_t(index)) {
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new BarItemAccessible(bar(), ids_.size())));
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
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QStringLiteral("Recording picker") : QString();
    }

  private:
    RecordingPickerBar* bar() const { return static_cast<RecordingPickerBar*>(widget()); }

    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* barFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("vm::RecordingPickerBar") && object && object->isWidgetType())
        return new BarAccessible(static_cast<RecordingPickerBar*>(object));
    return nullptr;
}

}  // namespace

void installPickerBarAccessibility() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(barFactory);
        installed = true;
    }
}

}  // namespace vm
