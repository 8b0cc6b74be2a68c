#include "capture/capture_target_store.h"

#include <QGuiApplication>
#include <QSettings>
#include <QWindow>

#include "capture/window_lister.h"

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

CaptureMode mode() {
    QSettings settings;
    std::string raw = settings.value(kMode).toString().toStdString();
    return captureModeFromRaw(raw).value_or(CaptureMode::fullScreen);
}

void setMode(CaptureMode mode) {
    QSettings settings;
    settings.setValue(kMode, QString::fromUtf8(rawValue(mode).data(), rawValue(mode).size()));
}

bool hideMenuBar() {
    return QSettings().value(kHideMenuBar, true).toBool();
}

std::optional<SavedArea> savedArea(const std::vector<Screen>& screens) {
    QSettings settings;
    std::optional<std::string> text;
    if (settings.contains(kAreaRect))
        text = settings.value(kAreaRect).toString().toStdString();
    std::optional<int64_t> display;
    QVariant stored = settings.value(kAreaDisplay);
    bool ok = false;
    qlonglong number = stored.toLongLong(&ok);
    if (stored.isValid() && ok)
        display = number;
    return parseSavedArea(text ? std::optional<std::string_view>(*text) : std::nullopt, display,
                          screens);
}

std::optional<CaptureTarget> targetAtPointer(X11Desktop& desktop) {
    std::vector<Screen> screens = desktop.screens();
    CaptureMode m = mode();
    std::optional<SavedArea> area;
    if (m == CaptureMode::area)
        area = savedArea(screens);
    return targetAt(
        m, desktop.pointerLocation(), screens, ownWindowFrames(desktop.space()),
        [&] { return WindowLister::onScreenWindows(desktop, 60); }, area);
}

std::optional<CaptureTarget> lastTarget(std::optional<uint32_t> defaultDisplay,
                                        const std::vector<Screen>& screens) {
    if (mode() == CaptureMode::area) {
        if (auto area = savedArea(screens))
            return CaptureTarget::makeArea(area->display, area->rect);
    }
    if (defaultDisplay)
        return CaptureTarget::makeDisplay(*defaultDisplay);
    return std::nullopt;
}

void remember(const CaptureTarget& target) {
    switch (target.kind) {
        case CaptureTarget::Kind::display:
            setMode(CaptureMode::fullScreen);
            break;
        case CaptureTarget::Kind::window:
            setMode(CaptureMode::window);
            break;
        case CaptureTarget::Kind::area: {
            setMode(CaptureMode::area);
            QSettings settings;
            settings.setValue(kAreaRect, QString::fromStdString(areaText(target.rect)));
            settings.setValue(kAreaDisplay, qlonglong(target.display));
            break;
        }
    }
}

}  // namespace CaptureTargetStore

}  // namespace vm
