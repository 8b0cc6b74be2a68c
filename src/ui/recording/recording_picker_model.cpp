#include "ui/recording/recording_picker_model.h"

namespace vm {

RecordingPickerModel::RecordingPickerModel(std::vector<Screen> screens, bool hideMenuBar,
                                           WindowSource windows)
    : screens_(std::move(screens)), hideMenuBar_(hideMenuBar), windowSource_(std::move(windows)) {}

void RecordingPickerModel::setMode(CaptureMode mode) {
    if (mode != mode_)
        barHoverWindow_.reset();
    mode_ = mode;
}

void RecordingPickerModel::changed() {
    for (const auto& observer : observers_)
        observer();
}

void RecordingPickerModel::updatePointer(Point p) {
    pointer = p;
    if (isPointerOverBar())
        return;
    auto w = topmost(windows, p);
    if (w != barHoverWindow_)
        barHoverWindow_ = std::move(w);
}

void RecordingPickerModel::refreshWindows() {
    windows = windowSource_ ? windowSource_() : std::vector<CapturableWindow>{};
    auto follow = [this](std::optional<CapturableWindow>& kept) {
        if (!kept)
            return;
        for (const auto& w : windows) {
            if (w.id == kept->id) {
                kept = w;
                return;
            }
        }
    };
    follow(selectedWindow);
    follow(barHoverWindow_);
}

bool RecordingPickerModel::isPointerOverBar() const {
    return barRect && pointInRect(pointer, *barRect);
}

std::optional<CapturableWindow> RecordingPickerModel::hoveredWindow() const {
    if (isPointerOverBar())
        return barHoverWindow_;
    return topmost(windows, pointer);
}

std::optional<uint32_t> RecordingPickerModel::mainDisplay() const {
    if (screens_.empty())
        return std::nullopt;
    return screens_.front().displayID;
}

std::optional<uint32_t> RecordingPickerModel::fullScreenPick() const {
    if (pinnedDisplay)
        return pinnedDisplay;
    if (const Screen* s = screenContaining(screens_, pointer))
        return s->displayID;
    return selectedDisplay;
}

std::optional<uint32_t> RecordingPickerModel::barScreen() const {
    std::optional<uint32_t> fallback =
        screenWithDisplayID(screens_, barDisplay) ? barDisplay : mainDisplay();
    if (mode_ == CaptureMode::fullScreen && !pinnedDisplay) {
        if (const Screen* s = screenContaining(screens_, pointer))
            return s->displayID;
    }
    return fallback;
}

std::optional<CaptureTarget> RecordingPickerModel::target() const {
    switch (mode_) {
        case CaptureMode::fullScreen:
            if (auto d = fullScreenPick())
                return CaptureTarget::makeDisplay(*d);
            return std::nullopt;
        case CaptureMode::window:
            if (selectedWindow)
                return CaptureTarget::makeWindow(*selectedWindow);
            if (auto w = hoveredWindow())
                return CaptureTarget::makeWindow(*w);
            return std::nullopt;
        case CaptureMode::area: {
            if (!area)
                return std::nullopt;
            std::optional<uint32_t> display = areaDisplay;
            if (!display) {
                if (const Screen* s = screenContaining(screens_, *area))
                    display = s->displayID;
            }
            if (!display)
                return std::nullopt;
            return CaptureTarget::makeArea(*display, *area);
        }
    }
    return std::nullopt;
}

std::optional<Rect> RecordingPickerModel::highlight() const {
    switch (mode_) {
        case CaptureMode::fullScreen:
            if (const Screen* s = screenWithDisplayID(screens_, fullScreenPick()))
                return recordedRegion(*s, hideMenuBar_);
            return std::nullopt;
        case CaptureMode::window:
            if (selectedWindow)
                return selectedWindow->frame;
            if (auto w = hoveredWindow())
                return w->frame;
            return std::nullopt;
        case CaptureMode::area:
            return draftArea ? draftArea : area;
    }
    return std::nullopt;
}

std::optional<Rect> RecordingPickerModel::placementHighlight() const {
    switch (mode_) {
        case CaptureMode::fullScreen:
            return std::nullopt;
        case CaptureMode::window:
            if (selectedWindow)
                return selectedWindow->frame;
            if (auto w = topmost(windows, pointer))
                return w->frame;
            return std::nullopt;
        case CaptureMode::area:
            return draftArea ? draftArea : area;
    }
    return std::nullopt;
}

}  // namespace vm
