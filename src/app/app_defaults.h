#pragma once

// The preferences the application registers at launch, with their values: a value the
// user has stored wins over them.

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace vm {

class Preferences;

// "recordSystemAudio" true, "recordMicrophone" false, "recordKeystrokes" false,
// "recordCamera" false, "hideNotificationsWhileRecording" true, "hideMenuBarWhileRecording"
// true, "askCaptureTarget" true, "captureMode" "fullScreen", "countdownSeconds" 3,
// "didOnboard" false, "launchAtLogin" false, "appTheme" "system", in this order.
const std::vector<std::pair<QString, QVariant>>& registeredDefaults();

// Registers them on `preferences`.
void registerAppDefaults(Preferences& preferences);

}  // namespace vm
