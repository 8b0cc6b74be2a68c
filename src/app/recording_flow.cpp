#include "app/recording_flow.h"

#include <QPointer>
#include <QTimer>

#include "capture/capture_controller.h"
#include "capture/capture_target_store.h"
#include "capture/global_hot_key.h"
#include "models/activity_log.h"
#include "platform/desktop/preferences.h"
#include "platform/x11/kept_window_pictures.h"
#include "platform/x11/window_activation.h"
#include "platform/x11/x11_desktop.h"
#include "ui/recording/countdown_overlay.h"
#include "ui/recording/recording_area_picker.h"
#include "ui/recording/recording_hud.h"

namespace vm {

namespace {

// A preference, or its default when the user never stored one (and none was registered).
QVariant preference(const Preferences& preferences, const char* key, QVariant fallback) {
    QVariant stored = preferences.value(key);
    return stored.isValid() ? stored : fallback;
}

}  // namespace

RecordingFlow::RecordingFlow(CaptureController& capture, Preferences& preferences, Options options,
                             QObject* parent)
    : QObject(parent),
      capture_(capture),
      preferences_(preferences),
      options_(std::move(options)),
      hud_(std::make_unique<RecordingHUD>(preferences)) {
    connect(&capture_, &CaptureController::stateChanged, this, &RecordingFlow::engineStateChanged);
}

RecordingFlow::~RecordingFlow() = default;

void RecordingFlow::log(std::string_view line) {
    if (options_.log)
        options_.log(line);
    else
        Diagnostics::log(line);
}

void RecordingFlow::installHotKeys(std::function<void()> onTeleprompter) {
    QPointer<RecordingFlow> self(this);
    recordHotKey_ = GlobalHotKey::defaultRecordHotKey([self] {
        if (self)
            self->toggleRecording();
    });
    teleprompterHotKey_ = GlobalHotKey::defaultTeleprompterHotKey(std::move(onTeleprompter));
}

void RecordingFlow::toggleRecording() {
    if (picker_) {
        if (auto target = picker_->model().target())
            picker_->finish(target);
        return;
    }
    if (countdown_) {
        countdown_->cancel();
        log("recording cancelled — countdown stopped with the hotkey");
        return;
    }
    switch (capture_.state().kind) {
        case CaptureEngine::StateKind::recording:
            stopRecording();
            break;
        case CaptureEngine::StateKind::idle:
            startRecording(std::nullopt, true);
            break;
        case CaptureEngine::StateKind::preparing:
        case CaptureEngine::StateKind::stopping:
            break;
    }
}

void RecordingFlow::startRecording(std::optional<CaptureMode> mode, bool atPointer) {
    if (isStarting_ || capture_.state().kind != CaptureEngine::StateKind::idle)
        return;
    isStarting_ = true;
    QPointer<RecordingFlow> self(this);
    bool refreshing = capture_.refreshDisplays([self, mode, atPointer] {
        if (!self)
            return;
        if (self->capture_.engine().permissionDenied()) {
            self->log("recording blocked — screen-recording permission denied");
            if (self->options_.onStartFailure) {
                self->options_.onStartFailure(self->capture_.engine().lastError().value_or(
                                                  "Screen recording permission is required."),
                                              true);
            }
            self->endStart();
            return;
        }
        self->chooseTarget(mode, atPointer, [self](std::optional<CaptureTarget> target) {
            if (self && target)
                self->countDownAndStart(*target);
        });
    });
    if (!refreshing)
        endStart();
}

void RecordingFlow::chooseTarget(std::optional<CaptureMode> mode, bool atPointer,
                                 std::function<void(std::optional<CaptureTarget>)> chosen) {
    auto desktop = X11Desktop::open();
    if (atPointer && desktop) {
        if (auto target = CaptureTargetStore::targetAtPointer(preferences_, **desktop)) {
            chosen(target);
            return;
        }
    }
    if (preference(preferences_, "askCaptureTarget", true).toBool()) {
        // The picker covers every screen: from before it does, the windows keep their
        // pictures, so what it covered is back the moment it goes (a desktop without a
        // compositor leaves each application to repaint it, which may take long), for the
        // countdown's picture of the screen as for the first frame.
        holdWindowPictures();
        picker_ = std::make_unique<RecordingAreaPicker>(preferences_, options_.log);
        QPointer<RecordingFlow> self(this);
        picker_->run(mode.value_or(CaptureTargetStore::mode(preferences_)),
                     [self, chosen](std::optional<CaptureTarget> target) {
                         if (!self)
                             return;
                         self->picker_.reset();
                         if (!target) {
                             self->log("recording cancelled — target picker dismissed");
                             self->endStart();
                         }
                         chosen(target);
                     });
        return;
    }
    std::vector<Screen> screens = desktop ? (*desktop)->screens() : std::vector<Screen>{};
    auto target = CaptureTargetStore::lastTarget(preferences_,
                                                 capture_.engine().selectedDisplayID(), screens);
    if (!target) {
        log("recording blocked — no display available");
        endStart();
    }
    chosen(target);
}

void RecordingFlow::countDownAndStart(const CaptureTarget& target) {
    CaptureTargetStore::remember(preferences_, target);
    auto desktop = X11Desktop::open();
    std::vector<Screen> screens = desktop ? (*desktop)->screens() : std::vector<Screen>{};
    if (target.kind == CaptureTarget::Kind::window) {
        if (const Screen* s = screenContaining(screens, target.window.frame))
            capture_.engine().selectDisplay(s->displayID);
    } else {
        capture_.engine().selectDisplay(target.display);
    }
    int seconds = preference(preferences_, "countdownSeconds", 3).toInt();
    bool systemAudio = preference(preferences_, "recordSystemAudio", true).toBool();
    bool microphone = preference(preferences_, "recordMicrophone", false).toBool();
    bool keystrokes = preference(preferences_, "recordKeystrokes", false).toBool();
    bool camera = preference(preferences_, "recordCamera", false).toBool();
    bool hideMenuBar = CaptureTargetStore::hideMenuBar(preferences_);

    // The first frame is the screen as it is when grabbing begins. The badge is taken off
    // the screen just before: what it covered must be back by then, not left to each
    // application (or a desktop with no background) to redraw later.
    holdWindowPictures();
    // The sound streams open while the countdown runs, so the recording's first moment
    // has its sound.
    capture_.engine().prepareSound(systemAudio, microphone);
    countdown_ = std::make_unique<CountdownOverlay>();
    QPointer<RecordingFlow> self(this);
    auto start = [self, target, screens, hideMenuBar, systemAudio, microphone, keystrokes,
                  camera](bool ranOut) {
        if (!self)
            return;
        bool cancelled = !ranOut || (self->countdown_ && self->countdown_->cancelled());
        // The overlay is in its own completion: it goes on a later turn.
        if (self->countdown_)
            self->countdown_.release()->deleteLater();
        if (cancelled) {
            self->capture_.engine().releaseSound();
            self->endStart();
            return;
        }
        auto launch = [self, target, screens, hideMenuBar, systemAudio, microphone, keystrokes,
                       camera] {
            if (self) {
                self->launch(target, summary(target, screens, hideMenuBar),
                             {systemAudio, microphone, keystrokes, camera});
            }
        };
        // A window is recorded from its own picture, but its application comes to the
        // front first, as the user will work in it; the window manager gets a moment.
        if (target.kind == CaptureTarget::Kind::window && x11::activateWindow(target.window.id))
            QTimer::singleShot(200, self.data(), launch);
        else
            launch();
    };
    std::optional<Rect> region = regionRect(target, screens, hideMenuBar);
    countdown_->run(seconds, region, start);
}

void RecordingFlow::launch(const CaptureTarget& target, const std::string& summary, Switches on) {
    auto flag = [](bool value) { return value ? "true" : "false"; };
    log("recording started — target=" + summary + " sysAudio=" + flag(on.systemAudio) +
        " mic=" + flag(on.microphone) + " keys=" + flag(on.keystrokes) + " cam=" + flag(on.camera));
    QPointer<RecordingFlow> self(this);
    bool launched =
        capture_.start(target, on.systemAudio, on.microphone, on.keystrokes, on.camera, [self] {
            if (!self)
                return;
            CaptureEngine& e = self->capture_.engine();
            auto error = e.lastError();
            if (e.state().kind != CaptureEngine::StateKind::recording && error) {
                self->log("recording failed to start — " + *error);
                if (self->options_.onStartFailure)
                    self->options_.onStartFailure(*error, e.permissionDenied());
            }
            self->endStart();
        });
    if (!launched) {
        capture_.engine().releaseSound();
        endStart();
    }
}

void RecordingFlow::holdWindowPictures() {
    if (keptPictures_)
        return;
    if (auto kept = x11::KeptWindowPictures::hold())
        keptPictures_ = std::move(kept.value());
}

void RecordingFlow::endStart() {
    isStarting_ = false;
    keptPictures_.reset();
}

void RecordingFlow::stopRecording() {
    QPointer<RecordingFlow> self(this);
    capture_.stop([self](std::optional<RecordingSession> session) {
        if (!self)
            return;
        if (session) {
            self->log("recording stopped ✓ " + session->folderURL.filename().string());
        } else {
            self->log("recording stopped — no session produced (error: " +
                      self->capture_.engine().lastError().value_or("none") + ")");
        }
        if (self->options_.onStopped)
            self->options_.onStopped(session);
    });
}

void RecordingFlow::engineStateChanged() {
    CaptureEngine& e = capture_.engine();
    CaptureEngine::CaptureState state = e.state();
    if (state.kind == CaptureEngine::StateKind::recording) {
        QPointer<RecordingFlow> self(this);
        hud_->show(e.currentTarget(), state.startedAt, e.currentSessionName(), [self] {
            if (self)
                self->stopRecording();
        });
        return;
    }
    hud_->hide();
}

}  // namespace vm
