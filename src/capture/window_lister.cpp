#include "capture/window_lister.h"

#include <unistd.h>

namespace vm::WindowLister {

std::vector<CapturableWindow> capturable(const std::vector<DesktopWindow>& frontToBack,
                                         double minSide, int32_t ownPid) {
    std::vector<CapturableWindow> result;
    for (const auto& w : frontToBack) {
        if (w.pid != 0 && w.pid == ownPid)
            continue;
        if (!(w.frame.width >= minSide && w.frame.height >= minSide))
            continue;
        if (!(w.alpha > 0.05))
            continue;
        CapturableWindow c;
        c.id = w.id;
        c.pid = w.pid;
        c.appName = w.appName.empty() ? "App" : w.appName;
        c.title = w.title;
        c.frame = w.frame;
        result.push_back(std::move(c));
    }
    return result;
}

std::vector<CapturableWindow> onScreenWindows(X11Desktop& desktop, double minSide) {
    return capturable(desktop.windows(), minSide, static_cast<int32_t>(getpid()));
}

std::optional<Rect> frame(X11Desktop& desktop, uint32_t window) {
    return desktop.frameOfWindow(window);
}

}  // namespace vm::WindowLister
