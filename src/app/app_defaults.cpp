#include "app/app_defaults.h"

#include <QSettings>

namespace vm {

const std::vector<std::pair<QString, QVariant>>& registeredDefaults() {
    static const std::vector<std::pair<QString, QVariant>> defaults{
        {"recordSystemAudio", true},
        {"recordMicrophone", false},
        {"recordKeystrokes", false},
        {"recordCamera", false},
        {"hideNotificationsWhileRecording", true},
        {"hideMenuBarWhileRecording", true},
        {"askCaptureTarget", true},
        {"captureMode", "fullScreen"},
        {"countdownSeconds", 3},
        {"didOnboard", false},
        {"launchAtLogin", false},
        {"appTheme", "system"},
    };
    return defaults;
}

QVariant appPreference(const QString& key) {
    QVariant fallback;
    for (const auto& [name, value] : registeredDefaults()) {
        if (name == key)
            fallback = value;
    }
    return QSettings().value(key, fallback);
}

}  // namespace vm
