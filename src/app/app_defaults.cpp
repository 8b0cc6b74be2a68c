#include "app/app_defaults.h"

#include "platform/desktop/preferences.h"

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

void registerAppDefaults(Preferences& preferences) {
    for (const auto& [key, value] : registeredDefaults())
        preferences.registerDefault(key, value);
}

}  // namespace vm
