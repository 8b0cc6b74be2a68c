#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/recording/recording_picker_model.h"

namespace vm {

// What the user's clicks and drags on one screen's picker overlay do to the picker model.
// Points are global; each function writes the model and calls changed() when it wrote.
// Pure logic, main thread.
namespace PickerGestures {

// One resize handle of the area: its place on the area (0 left/top, 0.5 middle, 1
// right/bottom, y measured downwards as on screen).
struct AreaHandle {
    std::string_view id;
    double unitX;
    double unitY;
};
inline constexpr std::array<AreaHandle, 8> kHandles{{{"tl", 0, 0},
                                                     {"t", 0.5, 0},
                                                     {"tr", 1, 0},
                                                     {"r", 1, 0.5},
                                                     {"br", 1, 1},
                                                     {"b", 0.5, 1},
                                                     {"bl", 0, 1},
                                                     {"l", 0, 0.5}}};

// A press-drag on the dimming, as it moves: in area mode, a draft from start to now cut
// at the screen's edge once it is more than 4 points in either direction.
void pickChanged(RecordingPickerModel& model, const Rect& screenFrame, Point start, Point now);
// The same gesture released: a click (no more than 6 points) pins the screen or selects
// the window, and on the pinned screen or selected window starts; in area mode a draft of
// at least 80 × 80 becomes the area. The draft is dropped in every case.
void pickEnded(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
               Point start, Point end);

// Moving the committed area by (dx, dy) global points from where the drag found it.
void moveChanged(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
                 double dx, double dy);
// Resizing with a handle by (dx, dy) global points; an edge dragged past the opposite one
// flips the area.
void resizeChanged(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
                   const AreaHandle& handle, double dx, double dy);
// The end of a move or resize.
void dragEnded(RecordingPickerModel& model);

}  // namespace PickerGestures

}  // namespace vm
