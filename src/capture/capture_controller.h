#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "capture/capture_engine.h"

namespace vm {

// The capture engine as the windows see it: a main-thread object whose start, stop and
// display refresh run on a worker thread of their own (the engine blocks while it
// prepares or saves), and whose changes arrive on the main thread as signals.
//
// Threads: every member is called on the main thread; the completion callbacks and the
// signals arrive there too. One operation runs at a time; a call made while one runs is
// refused (returns false) and its callback is never called.
class CaptureController : public QObject {
    Q_OBJECT
  public:
    // `options.onChange` is taken over; the rest is handed to the engine.
    explicit CaptureController(CaptureEngine::Options options, QObject* parent = nullptr);
    ~CaptureController() override;

    bool start(const CaptureTarget& target, bool systemAudio, bool microphone, bool keystrokes,
               bool camera, std::function<void()> done = {});
    bool stop(std::function<void(std::optional<RecordingSession>)> done = {});
    bool refreshDisplays(std::function<void()> done = {});
    // Whether an operation is running on the worker.
    bool busy() const { return worker_.joinable(); }

    CaptureEngine& engine() { return *engine_; }
    CaptureEngine::CaptureState state() const { return engine_->state(); }

  signals:
    // The engine published a change (state, lastError, displays, …).
    void changed();
    // The engine's state changed; recording carries its start time.
    void stateChanged(vm::CaptureEngine::CaptureState state);

  private:
    // Runs `work` on the worker; the completion it returns runs on the main thread.
    bool launch(std::function<std::function<void()>()> work);
    void engineChanged();
    void joinWorker();

    std::unique_ptr<CaptureEngine> engine_;
    CaptureEngine::CaptureState lastState_;
    std::thread worker_;
};

}  // namespace vm
