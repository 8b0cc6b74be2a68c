#include "ui/editor/stage/fullscreen_chrome_state.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

#include "base/monotonic_clock.h"

namespace vm {

namespace {
constexpr double kAcceptedIdle = 2.45;
constexpr double kShortestWait = 0.05;

double now() {
    return static_cast<double>(monotonicNanoseconds()) / 1e9;
}
}  // namespace

FullscreenChromeState::FullscreenChromeState(QObject* parent) : QObject(parent) {
    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, [this] { checkHide(); });
}

void FullscreenChromeState::noteActivity() {
    lastActivity_ = now();
    setControlsVisible(true);
    if (!hideTimer_->isActive()) {
        scheduleHide(kIdleSeconds);
    }
}

void FullscreenChromeState::stop() {
    pointerOverControls = false;
    isScrubbing = false;
    canHideCursor = [] { return false; };
    hideTimer_->stop();
    setControlsVisible(true);
}

void FullscreenChromeState::scheduleHide(double seconds) {
    hideTimer_->start(static_cast<int>(std::ceil(std::max(seconds, kShortestWait) * 1000)));
}

void FullscreenChromeState::checkHide() {
    double idle = now() - lastActivity_;
    if (idle < kAcceptedIdle) {
        scheduleHide(kIdleSeconds - idle);
    } else if (pointerOverControls || isScrubbing) {
        scheduleHide(kIdleSeconds);
    } else {
        setControlsVisible(false);
        if (canHideCursor && canHideCursor()) {
            emit hideCursorRequested();
        }
    }
}

void FullscreenChromeState::setControlsVisible(bool visible) {
    if (controlsVisible_ != visible) {
        controlsVisible_ = visible;
        emit controlsVisibleChanged(visible);
    }
}

}  // namespace vm
