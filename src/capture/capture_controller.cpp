#include "capture/capture_controller.h"

#include <QMetaObject>
#include <QPointer>

#include "base/thread_name.h"

namespace vm {

CaptureController::CaptureController(CaptureEngine::Options options, QObject* parent)
    : QObject(parent) {
    qRegisterMetaType<vm::CaptureEngine::CaptureState>();
    QPointer<CaptureController> self(this);
    options.onChange = [self] {
        // Called on whichever thread changed the engine; the signal goes out on ours.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->engineChanged();
            },
            Qt::QueuedConnection);
    };
    engine_ = std::make_unique<CaptureEngine>(std::move(options));
}

CaptureController::~CaptureController() {
    joinWorker();
    // A recording still running is stopped and saved before the engine goes.
    if (engine_->state().kind == CaptureEngine::StateKind::recording)
        engine_->stop();
}

void CaptureController::joinWorker() {
    if (worker_.joinable())
        worker_.join();
}

bool CaptureController::launch(std::function<std::function<void()>()> work) {
    if (worker_.joinable())
        return false;
    worker_ = std::thread([this, work = std::move(work)] {
        nameCurrentThread("capture-worker");
        std::function<void()> completion = work();
        // The thread is joined on the main thread before the caller hears of the result,
        // so the caller may start the next operation from its callback.
        QMetaObject::invokeMethod(
            this,
            [this, completion] {
                joinWorker();
                if (completion)
                    completion();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool CaptureController::start(const CaptureTarget& target, bool systemAudio, bool microphone,
                              bool keystrokes, bool camera, std::function<void()> done) {
    return launch(
        [this, target, systemAudio, microphone, keystrokes, camera, done = std::move(done)] {
            engine_->start(target, systemAudio, microphone, keystrokes, camera);
            return done;
        });
}

bool CaptureController::stop(std::function<void(std::optional<RecordingSession>)> done) {
    return launch([this, done = std::move(done)]() -> std::function<void()> {
        auto session = engine_->stop();
        if (!done)
            return {};
        return [done, session] { done(session); };
    });
}

bool CaptureController::refreshDisplays(std::function<void()> done) {
    return launch([this, done = std::move(done)] {
        engine_->refreshDisplays();
        return done;
    });
}

void CaptureController::engineChanged() {
    emit changed();
    CaptureEngine::CaptureState now = engine_->state();
    if (now != lastState_) {
        lastState_ = now;
        emit stateChanged(now);
    }
}

}  // namespace vm
