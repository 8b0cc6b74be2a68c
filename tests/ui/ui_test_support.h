#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QUrl>
#include <filesystem>
#include "support/no_icon_theme.h"

namespace vm::testing {

// The widget application the window tests need, made on first use.
inline void ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        useNoIconTheme();
    }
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

// Records the links the desktop was asked to open (QDesktopServices::setUrlHandler).
class LinkRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace vm::testing
