#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/capture_target.h"
#include "platform/x11/x11_desktop.h"

namespace vm {

class Preferences;

// The remembered choice of what to record, kept in the user's preferences
// ("captureMode", "captureAreaRect", "captureAreaDisplay") so that the record hot key
// can start again at the pointer without asking. Main thread: it reads the preferences,
// the desktop and the program's own windows. A key never stored counts as its default.
namespace CaptureTargetStore {

// The remembered mode; fullScreen when none or an unknown one is stored.
CaptureMode mode(const Preferences& preferences);
void setMode(Preferences& preferences, CaptureMode mode);
// "hideMenuBarWhileRecording", on unless turned off.
bool hideMenuBar(const Preferences& preferences);

// The remembered area, fitted into its display (minimum side 80); nothing when none is
// stored, it does not read, or its display is gone.
std::optional<SavedArea> savedArea(const Preferences& preferences,
                                   const std::vector<Screen>& screens);

// The target under the pointer for the remembered mode: the pointer's screen, the
// topmost capturable window under it (nothing over one of this program's own visible
// windows), or the remembered area.
std::optional<CaptureTarget> targetAtPointer(const Preferences& preferences, X11Desktop& desktop);

// The target to record without asking: the remembered area in area mode, else the
// default display, else nothing.
std::optional<CaptureTarget> lastTarget(const Preferences& preferences,
                                        std::optional<uint32_t> defaultDisplay,
                                        const std::vector<Screen>& screens);

// Stores the choice: the mode of its kind, and for an area its rectangle and display.
void remember(Preferences& preferences, const CaptureTarget& target);

}  // namespace CaptureTargetStore

// The target under a point for a mode, from what the desktop shows: the pure core of
// CaptureTargetStore::targetAtPointer. `windows` is asked only in window mode.
std::optional<CaptureTarget> targetAt(CaptureMode mode, Point pointer,
                                      const std::vector<Screen>& screens,
                                      const std::vector<Rect>& ownWindowFrames,
                                      const std::function<std::vector<CapturableWindow>()>& windows,
                                      const std::optional<SavedArea>& savedArea);

}  // namespace vm
