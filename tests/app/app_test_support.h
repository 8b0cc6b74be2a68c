#pragma once

#include <QApplication>
#include <QSettings>
#include <QUrl>
#include <filesystem>

#include "app/app_state.h"
#include "support/no_icon_theme.h"

namespace vm::testing {

// The application object widget tests of the application run under, made once a process.
inline void ensureAppTestApplication() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        useNoIconTheme();
    }
}

// Preferences of the test's own under `folder`/"config", so a test never reads or changes
// the user's.
inline void useTestSettings(const std::filesystem::path& folder) {
    QCoreApplication::setOrganizationName("Vellomark");
    QCoreApplication::setApplicationName("Vellomark");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((folder / "config").string()));
}

// Application state over the recordings in `folder`/"Videos", whose update check asks a
// port where nothing listens.
inline AppState::Options testAppOptions(const std::filesystem::path& folder) {
    AppState::Options options;
    options.recordingsRoot = folder / "Videos";
    options.update.manifestURL = QUrl("http://127.0.0.1:9/api/appcast");
    return options;
}

}  // namespace vm::testing
