#include "ui/kit/preference_controls.h"

#include <QSignalBlocker>

#include "platform/desktop/preferences.h"

namespace vm {

QCheckBox* boundCheckBox(const QString& text, Preferences& preferences, const QString& key,
                         QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(key);
    box->setChecked(preferences.value(key).toBool());
    QObject::connect(box, &QCheckBox::clicked, &preferences,
                     [&preferences, key](bool on) { preferences.setValue(key, on); });
    QObject::connect(&preferences, &Preferences::changed, box,
                     [box, &preferences, key](const QString& k) {
                         if (k != key)
                             return;
                         QSignalBlocker block(box);
                         box->setChecked(preferences.value(key).toBool());
                     });
    return box;
}

QComboBox* boundIntChoice(const std::vector<std::pair<QString, int>>& choices,
                          Preferences& preferences, const QString& key, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(key);
    for (const auto& [label, value] : choices)
        combo->addItem(label, value);
    auto load = [combo, &preferences, key] {
        QSignalBlocker block(combo);
        combo->setCurrentIndex(combo->findData(preferences.value(key).toInt()));
    };
    load();
    QObject::connect(combo, &QComboBox::activated, &preferences,
                     [combo, &preferences, key](int index) {
                         preferences.setValue(key, combo->itemData(index).toInt());
                     });
    QObject::connect(&preferences, &Preferences::changed, combo, [load, key](const QString& k) {
        if (k == key)
            load();
    });
    return combo;
}

}  // namespace vm
