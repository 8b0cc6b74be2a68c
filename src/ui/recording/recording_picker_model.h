#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/capture_target.h"

namespace vm {

// The shared state of one opening of the recording area picker: what is picked so far in
// each mode, and what follows from it, the pointer and the window list (the target that
// would be recorded now, the rectangle to highlight, the one that places the bar and the
// display that shows the bar). The controller, every screen overlay and the bar read and
// write it; each writer calls changed() after its writes, and every observer redraws.
//
// All points and rectangles are global points (origin at the bottom-left of the primary
// screen, y up). Pure logic; main thread only. A new model is made for every opening.
class RecordingPickerModel {
  public:
    using WindowSource = std::function<std::vector<CapturableWindow>()>;

    // `screens` in the desktop's order, the main (primary) screen first; `windows` lists
    // the capturable windows front to back (asked by refreshWindows only).
    RecordingPickerModel(std::vector<Screen> screens, bool hideMenuBar, WindowSource windows);

    CaptureMode mode() const { return mode_; }
    // A different mode forgets the window kept while the pointer is over the bar.
    void setMode(CaptureMode mode);

    Point pointer;
    std::vector<CapturableWindow> windows;
    std::optional<Rect> barRect;  // the bar on screen; never reset once set
    std::optional<uint32_t> selectedDisplay;
    std::optional<uint32_t> pinnedDisplay;
    std::optional<CapturableWindow> selectedWindow;
    std::optional<Rect> area;
    std::optional<uint32_t> areaDisplay;
    std::optional<Rect> draftArea;
    std::optional<uint32_t> barDisplay;
    std::optional<Rect> dragOrigin;  // the area as a move or resize drag found it
    std::function<void()> onStart;
    std::function<void()> onCancel;

    // The screens in force; replaced when the desktop's configuration changes.
    const std::vector<Screen>& screens() const { return screens_; }
    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    bool hideMenuBar() const { return hideMenuBar_; }

    // Records a new pointer location and follows the window under it (unless the pointer
    // is on the bar, where the window from before stays).
    void updatePointer(Point p);
    // Reloads the window list; the selected and hovered windows take their new frames.
    void refreshWindows();

    bool isPointerOverBar() const;
    std::optional<CapturableWindow> hoveredWindow() const;
    std::optional<uint32_t> barScreen() const;
    std::optional<CaptureTarget> target() const;
    std::optional<Rect> highlight() const;
    std::optional<Rect> placementHighlight() const;

    // Observers are called by changed(), in the order added.
    void observe(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
    void changed();

  private:
    std::optional<uint32_t> fullScreenPick() const;
    std::optional<uint32_t> mainDisplay() const;

    std::vector<Screen> screens_;
    bool hideMenuBar_;
    WindowSource windowSource_;
    CaptureMode mode_ = CaptureMode::fullScreen;
    std::optional<CapturableWindow> barHoverWindow_;
    std::vector<std::function<void()>> observers_;
};

}  // namespace vm
