#include "capture/capture_target_store.h"

#include <QGuiApplication>
#include <QWindow>

#include "capture/window_lister.h"
#include "platform/desktop/preferences.h"

namespace vm {

namespace {

constexpr const char* kMode = "captureMode";
constexpr const char* kAreaRect = "captureAreaRect";
constexpr const char* kAreaDisplay = "captureAreaDisplay";
constexpr const char* kHideMenuBar = "hideMenuBarWhileRecording";

// Frames of this program's visible top-level windows in global points.
std::vector<Rect> ownWindowFrames(const ScreenSpace& space) {
    std::vector<Rect> frames;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible())
            continue;
        QRect g = w->frameGeometry();
        frames.push_back(space.toGlobal(
            Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}));
    }
    return frames;
}

}  // namespace

std::optional<CaptureTarget> targetAt(CaptureMode mode, Point pointer,
                                      const std::vector<Screen>& screens,
                                      const std::vector<Rect>& ownWindowFrames,
                                      const std::function<std::vector<CapturableWindow>()>& windows,
                                      const std::optional<SavedArea>& savedArea) {
    switch (mode) {
        case CaptureMode::fullScreen:
            if (const Screen* s = screenContaining(screens, pointer))
                return CaptureTarget::makeDisplay(s->displayID);
            return std::nullopt;
        case CaptureMode::window:
            for (const Rect& own : ownWindowFrames) {
                if (pointInRect(pointer, own))
                    return std::nullopt;
            }
            if (auto w = topmost(windows(), pointer))
                return CaptureTarget::makeWindow(*w);
            return std::nullopt;
        case CaptureMode::area:
            if (savedArea)
                return CaptureTarget::makeArea(savedArea->display, savedArea->rect);
            return std::nullopt;
    }
    return std::nullopt;
}

namespace CaptureTargetStore {

CaptureMode mode(const Preferences& preferences) {
    std::string raw = preferences.value(kMode).toString().toStdString();
    return captureModeFromRaw(raw).value_or(CaptureMode::fullScreen);
}

void setMode(Preferences& preferences, CaptureMode mode) {
    preferences.setValue(kMode, QString::fromUtf8(rawValue(mode).data(), rawValue(mode).size()));
}

bool hideMenuBar(const Preferences& preferences) {
    QVariant stored = preferences.value(kHideMenuBar);
    return stored.isValid() ? stored.toBool() : true;
}

std::optional<SavedArea> savedArea(const Preferences& preferences,
                                   const std::vector<Screen>& screens) {
    std::optional<std::string> text;
    if (QVariant rect = preferences.value(kAreaRect); rect.isValid())
        text = rect.toString().toStdString();
    std::optional<int64_t> display;
    QVariant stored = preferences.value(kAreaDisplay);
    bool ok = false;
    qlonglong number = stored.toLongLong(&ok);
    if (stored.isValid() && ok)
        display = number;
    return parseSavedArea(text ? std::optional<std::string_view>(*text) : std::nullopt, display,
                          screens);
}

std::optional<CaptureTarget> targetAtPointer(const Preferences& preferences, X11Desktop& desktop) {
    std::vector<Screen> screens = desktop.screens();
    CaptureMode m = mode(preferences);
    std::optional<SavedArea> area;
    if (m == CaptureMode::area)
        area = savedArea(preferences, screens);
    return targetAt(
        m, desktop.pointerLocation(), screens, ownWindowFrames(desktop.space()),
        [&] { return WindowLister::onScreenWindows(desktop, 60); }, area);
}

std::optional<CaptureTarget> lastTarget(const Preferences& preferences,
                                        std::optional<uint32_t> defaultDisplay,
                                        const std::vector<Screen>& screens) {
    if (mode(preferences) == CaptureMode::area) {
        if (auto area = savedArea(preferences, screens))
            return CaptureTarget::makeArea(area->display, area->rect);
    }
    if (defaultDisplay)
        return CaptureTarget::makeDisplay(*defaultDisplay);
    return std::nullopt;
}

void remember(Preferences& preferences, const CaptureTarget& target) {
    switch (target.kind) {
        case CaptureTarget::Kind::display:
            setMode(preferences, CaptureMode::fullScreen);
            break;
        case CaptureTarget::Kind::window:
            setMode(preferences, CaptureMode::window);
            break;
        case CaptureTarget::Kind::area: {
            setMode(preferences, CaptureMode::area);
            preferences.setValue(kAreaRect, QString::fromStdString(areaText(target.rect)));
            preferences.setValue(kAreaDisplay, qlonglong(target.display));
            break;
        }
    }
}

}  // namespace CaptureTargetStore

}  // namespace vm
