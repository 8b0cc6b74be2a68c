#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/capture_target.h"
#include "ui/recording/recording_picker_model.h"

class QTimer;

namespace vm {

class GlobalHotKey;
class InputMonitor;
class PickerScreenView;
class Preferences;
class X11Desktop;

// One opening of the recording area picker: an overlay on every screen over a picture of
// it, the pointer sampled 60 times a second, the window list refreshed every 0.7 s in
// window mode, Return, keypad Enter and Escape answered whichever application has the
// keyboard, and the overlays rebuilt when the screens change. It ends exactly once, with
// the chosen target or with nothing, and tears everything down in that one place.
// Main thread; one run per object.
class RecordingAreaPicker : public QObject {
    Q_OBJECT
  public:
    // `log` takes activity-log lines; empty: Diagnostics::log.
    explicit RecordingAreaPicker(Preferences& preferences,
                                 std::function<void(std::string_view)> log = {},
                                 QObject* parent = nullptr);
    ~RecordingAreaPicker() override;

    // Opens the picker in `initialMode`; `done` is called once, on a later turn of the
    // main thread, with the target or with nothing when the picker was dismissed.
    void run(CaptureMode initialMode, std::function<void(std::optional<CaptureTarget>)> done);
    // Closes the picker with a result; later calls do nothing.
    void finish(std::optional<CaptureTarget> result);

    // Valid from run() until the picker is destroyed.
    RecordingPickerModel& model() { return *model_; }
    const std::vector<PickerScreenView*>& panels() const { return panels_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildPanels();
    void rebuildPanels();
    void clearPanels();
    void pointerTick();
    void startIfPicked();
    void modelChanged();
    void log(std::string_view line);

    Preferences& preferences_;
    std::function<void(std::string_view)> log_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<RecordingPickerModel> model_;
    std::vector<PickerScreenView*> panels_;
    std::vector<std::unique_ptr<GlobalHotKey>> hotKeys_;
    std::unique_ptr<InputMonitor> globalKeys_;
    QTimer* pointerTimer_;
    QTimer* windowTimer_;
    std::vector<QMetaObject::Connection> screenObservers_;
    std::function<void(std::optional<CaptureTarget>)> done_;
};

}  // namespace vm
