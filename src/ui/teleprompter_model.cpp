#include "ui/teleprompter_model.h"

#include "platform/desktop/preferences.h"
#include "ui/teleprompter_rules.h"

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

// Our own writes come back through the same signal; they find the member already equal.
void TeleprompterModel::storedValueChanged(const QString& key) {
    if (key == kText && storedText(preferences_) != text_) {
        text_ = storedText(preferences_);
        emit textChanged();
    } else if (key == kOpacity && preferences_.value(kOpacity).toDouble() != opacity_) {
        opacity_ = preferences_.value(kOpacity).toDouble();
        emit opacityChanged();
    } else if (key == kFontSize && preferences_.value(kFontSize).toDouble() != fontSize_) {
        fontSize_ = preferences_.value(kFontSize).toDouble();
        emit fontSizeChanged();
    } else if (key == kAutoScroll && preferences_.value(kAutoScroll).toBool() != autoScroll_) {
        autoScroll_ = preferences_.value(kAutoScroll).toBool();
        emit autoScrollChanged();
    } else if (key == kSpeed && preferences_.value(kSpeed).toDouble() != speed_) {
        speed_ = preferences_.value(kSpeed).toDouble();
        emit speedChanged();
    }
}

void TeleprompterModel::setText(const QString& text) {
    text_ = text;
    preferences_.setValue(kText, text);
    emit textChanged();
}

void TeleprompterModel::setOpacity(double opacity) {
    opacity_ = opacity;
    preferences_.setValue(kOpacity, opacity);
    emit opacityChanged();
}

void TeleprompterModel::setFontSize(double fontSize) {
    fontSize_ = fontSize;
    preferences_.setValue(kFontSize, fontSize);
    emit fontSizeChanged();
}

void TeleprompterModel::setAutoScroll(bool autoScroll) {
    autoScroll_ = autoScroll;
    preferences_.setValue(kAutoScroll, autoScroll);
    emit autoScrollChanged();
}

void TeleprompterModel::setSpeed(double speed) {
    speed_ = speed;
    preferences_.setValue(kSpeed, speed);
    emit speedChanged();
}

void TeleprompterModel::setEditing(bool editing) {
    if (editing_ == editing)
        return;
    editing_ = editing;
    emit editingChanged();
}

}  // namespace vm
