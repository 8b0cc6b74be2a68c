#pragma once

// Controls bound to a preference both ways: they show the stored value (or its registered
// default), store what the user picks at once, and follow a value stored elsewhere.
// Main thread.

#include <QCheckBox>
#include <QComboBox>
#include <QString>

#include <utility>
#include <vector>

namespace vm {

class Preferences;

// A check box for the Boolean `key`; its object name is the key.
QCheckBox* boundCheckBox(const QString& text, Preferences& preferences, const QString& key,
                         QWidget* parent);

// A pop-up of integer choices bound to `key`; a stored value that is none of them selects
// nothing and stays stored until the user picks one. Its object name is the key.
QComboBox* boundIntChoice(const std::vector<std::pair<QString, int>>& choices,
                          Preferences& preferences, const QString& key, QWidget* parent);

}  // namespace vm
