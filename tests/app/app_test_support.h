#pragma once

#include <QApplication>
#include <QSettings>
#include <QUrl>
#include <filesystem>

#include "app/app_state.h"
#include "support/widget_app.h"

namespace vm::testing {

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
