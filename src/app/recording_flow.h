#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/capture_target.h"
#include "models/recording_session.h"

namespace vm {

namespace x11 {
class KeptWindowPictures;
}

class CaptureController;
class CountdownOverlay;
class GlobalHotKey;
class Preferences;
class RecordingAreaPicker;
class RecordingHUD;

// The windows of one recording, from the request to the stop: the record hot key, the
// target at the pointer or the area picker, the countdown, the engine's start, and the
// recording border and controls while the engine records. The application state owns
// one and forwards its record and stop buttons here; alerts and the editor stay with it,
// reached through the callbacks. Main thread.
class RecordingFlow : public QObject {
    Q_OBJECT
  public:
    struct Options {
        // A start that did not lead to a recording, with the text to show and whether
        // the missing permission is the cause.
        std::function<void(const std::string& message, bool canOpenSettings)> onStartFailure;
        // A stop returned: the new recording, or nothing (lastError may say why).
        std::function<void(std::optional<RecordingSession>)> onStopped;
        // Activity-log lines; empty: Diagnostics::log.
        std::function<void(std::string_view)> log;
    };
    RecordingFlow(CaptureController& capture, Preferences& preferences, Options options,
                  QObject* parent = nullptr);
    ~RecordingFlow() override;

    // Registers Ctrl+Alt+R (toggleRecording) and Ctrl+Alt+P (`onTeleprompter`); a key that
    // another application holds stays unregistered, silently.
    void installHotKeys(std::function<void()> onTeleprompter);
    bool hasRecordHotKey() const { return recordHotKey_ != nullptr; }

    // The record hot key: confirms the picker's pick, cancels a countdown, starts at the
    // pointer when idle, stops when recording, does nothing while preparing or stopping.
    void toggleRecording();
    // Starts a recording: the target under the pointer (atPointer), else the picker in
    // `mode` (the remembered mode without one) when "askCaptureTarget" is on, else the last
    // target; then the countdown and the engine.
    void startRecording(std::optional<CaptureMode> mode, bool atPointer);
    // Stops the running recording; onStopped reports the result.
    void stopRecording();

    RecordingAreaPicker* activePicker() const { return picker_.get(); }
    CountdownOverlay* activeCountdown() const { return countdown_.get(); }
    RecordingHUD& hud() const { return *hud_; }
    bool isStarting() const { return isStarting_; }

  private:
    void chooseTarget(std::optional<CaptureMode> mode, bool atPointer,
                      std::function<void(std::optional<CaptureTarget>)> chosen);
    void countDownAndStart(const CaptureTarget& target);
    struct Switches {
        bool systemAudio, microphone, keystrokes, camera;
    };
    // Logs the start and starts the engine.
    void launch(const CaptureTarget& target, const std::string& summary, Switches on);
    void engineStateChanged();
    // Has the windows keep their own pictures (once per start) until the start ends.
    void holdWindowPictures();
    void endStart();
    void log(std::string_view line);

    CaptureController& capture_;
    Preferences& preferences_;
    Options options_;
    std::unique_ptr<RecordingHUD> hud_;
    std::unique_ptr<GlobalHotKey> recordHotKey_;
    std::unique_ptr<GlobalHotKey> teleprompterHotKey_;
    std::unique_ptr<RecordingAreaPicker> picker_;
    std::unique_ptr<CountdownOverlay> countdown_;
    // From before the picker or the countdown's badge covers the target until the engine
    // has started.
    std::unique_ptr<x11::KeptWindowPictures> keptPictures_;
    bool isStarting_ = false;
};

}  // namespace vm
