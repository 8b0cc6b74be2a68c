#include "platform/desktop/preferences.h"

#include <QSettings>

namespace vm {

Preferences::Preferences(QObject* parent) : Preferences(std::make_unique<QSettings>(), parent) {}

Preferences::Preferences(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

Preferences::~Preferences() = default;

void Preferences::registerDefault(const QString& key, const QVariant& value) {
    defaults_[key] = value;
}

bool Preferences::contains(const QString& key) const {
    return store_->contains(key);
}

QVariant Preferences::value(const QString& key) const {
    if (store_->contains(key))
        return store_->value(key);
    const auto found = defaults_.find(key);
    return found == defaults_.end() ? QVariant() : found->second;
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    const QVariant before = this->value(key);
    store_->setValue(key, value);
    if (before != value)
        emit changed(key);
}

void Preferences::remove(const QString& key) {
    const QVariant before = value(key);
    store_->remove(key);
    if (before != value(key))
        emit changed(key);
}

void Preferences::sync() {
    store_->sync();
}

}  // namespace vm
