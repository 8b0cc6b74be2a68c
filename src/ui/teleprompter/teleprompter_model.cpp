#include "ui/teleprompter/teleprompter_model.h"

#include "platform/desktop/preferences.h"
#include "ui/teleprompter/teleprompter_rules.h"

namespace vm {

namespace {

QString storedText(const Preferences& preferences) {
    QVariant value = preferences.value(TeleprompterModel::kText);
    if (!value.isValid())
        return QString::fromStdString(TeleprompterRules::helpScript());
    return value.toString();
}

}  // namespace

TeleprompterModel::TeleprompterModel(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
    preferences_.registerDefault(kOpacity, TeleprompterRules::kDefaultOpacity);
    preferences_.registerDefault(kFontSize, TeleprompterRules::kDefaultFontSize);
    preferences_.registerDefault(kSpeed, TeleprompterRules::kDefaultSpeed);
    text_ = storedText(preferences_);
    opacity_ = preferences_.value(kOpacity).toDouble();
    fontSize_ = preferences_.value(kFontSize).toDouble();
    autoScroll_ = preferences_.value(kAutoScroll).toBool();
    speed_ = preferences_.value(kSpeed).toDouble();
    connect(&preferences_, &Preferences::changed, this, &TeleprompterModel::storedValueChanged);
}

template <class T>
void TeleprompterModel::store(T& member, T value, const char* key, Signal changed) {
    member = value;
    preferences_.setValue(key, QVariant::fromValue(value));
    emit(this->*changed)();
}

template <class T>
void TeleprompterModel::follow(T& member, T stored, Signal changed) {
    if (stored == member)
        return;
    member = stored;
    emit(this->*changed)();
}

// Our own writes come back through the same signal; they find the member already equal.
void TeleprompterModel::storedValueChanged(const QString& key) {
    if (key == kText)
        follow(text_, storedText(preferences_), &TeleprompterModel::textChanged);
    else if (key == kOpacity)
        follow(opacity_, preferences_.value(kOpacity).toDouble(),
               &TeleprompterModel::opacityChanged);
    else if (key == kFontSize)
        follow(fontSize_, preferences_.value(kFontSize).toDouble(),
               &TeleprompterModel::fontSizeChanged);
    else if (key == kAutoScroll)
        follow(autoScroll_, preferences_.value(kAutoScroll).toBool(),
               &TeleprompterModel::autoScrollChanged);
    else if (key == kSpeed)
        follow(speed_, preferences_.value(kSpeed).toDouble(), &TeleprompterModel::speedChanged);
}

void TeleprompterModel::setText(const QString& text) {
    store(text_, text, kText, &TeleprompterModel::textChanged);
}

void TeleprompterModel::setOpacity(double opacity) {
    store(opacity_, opacity, kOpacity, &TeleprompterModel::opacityChanged);
}

void TeleprompterModel::setFontSize(double fontSize) {
    store(fontSize_, fontSize, kFontSize, &TeleprompterModel::fontSizeChanged);
}

void TeleprompterModel::setAutoScroll(bool autoScroll) {
    store(autoScroll_, autoScroll, kAutoScroll, &TeleprompterModel::autoScrollChanged);
}

void TeleprompterModel::setSpeed(double speed) {
    store(speed_, speed, kSpeed, &TeleprompterModel::speedChanged);
}

void TeleprompterModel::setEditing(bool editing) {
    if (editing_ == editing)
        return;
    editing_ = editing;
    emit editingChanged();
}

}  // namespace vm
