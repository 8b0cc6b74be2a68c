#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <filesystem>

#include "support/no_icon_theme.h"

namespace vm::testing {

// Makes the process's QApplication (widget tests need one); false when another test of
// this process made a non-widget application first.
inline bool ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "vellomark_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        useNoIconTheme();
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Points the application's settings at a file under `folder`, so tests never read or
// change the user's own.
inline void useSettingsIn(const std::filesystem::path& folder) {
    QCoreApplication::setOrganizationName("Vellomark");
    QCoreApplication::setApplicationName("Vellomark");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(folder.string()));
    QSettings().clear();
}

}  // namespace vm::testing
