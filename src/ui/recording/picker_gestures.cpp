#include "ui/recording/picker_gestures.h"

#include <algorithm>
#include <cmath>

namespace vm::PickerGestures {

namespace {

constexpr double kClick = 6;
constexpr double kMinSide = 80;

Rect spanning(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

}  // namespace

void pickChanged(RecordingPickerModel& model, const Rect& screenFrame, Point start, Point now) {
    if (model.mode() != CaptureMode::area)
        return;
    Rect d = spanning(start, now);
    if (!(d.width > 4 || d.height > 4))
        return;
    Rect cut = d.intersection(screenFrame);
    if (cut.isEmpty())
        model.draftArea.reset();
    else
        model.draftArea = cut;
    model.changed();
}

void pickEnded(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
               Point start, Point end) {
    double moved = std::hypot(end.x - start.x, end.y - start.y);
    bool click = moved <= kClick;
    switch (model.mode()) {
        case CaptureMode::fullScreen:
            if (!click || model.isPointerOverBar())
                return;
            if (model.pinnedDisplay == displayID) {
                if (model.onStart)
                    model.onStart();
                return;
            }
            model.pinnedDisplay = model.selectedDisplay = model.barDisplay = displayID;
            break;
        case CaptureMode::window: {
            if (!click || model.isPointerOverBar())
                return;
            auto w = topmost(model.windows, end);
            if (!w)
                return;
            if (model.selectedWindow && model.selectedWindow->id == w->id) {
                if (model.onStart)
                    model.onStart();
                return;
            }
            model.selectedWindow = w;
            const Screen* s = screenContaining(model.screens(), w->frame);
            model.barDisplay = s ? s->displayID : displayID;
            break;
        }
        case CaptureMode::area:
            if (!click && model.draftArea && model.draftArea->width >= kMinSide &&
                model.draftArea->height >= kMinSide) {
                model.area = clampArea(*model.draftArea, screenFrame, kMinSide);
                model.areaDisplay = model.barDisplay = displayID;
            }
            model.draftArea.reset();
            break;
    }
    model.changed();
}

void moveChanged(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
                 double dx, double dy) {
    Rect o = model.dragOrigin.value_or(model.area.value_or(Rect{}));
    model.dragOrigin = o;
    Rect moved{o.x + dx, o.y + dy, o.width, o.height};
    model.area = clampArea(moved, screenFrame, kMinSide);
    model.areaDisplay = displayID;
    model.changed();
}

void resizeChanged(RecordingPickerModel& model, const Rect& screenFrame, uint32_t displayID,
                   const AreaHandle& handle, double dx, double dy) {
    Rect o = model.dragOrigin.value_or(model.area.value_or(Rect{}));
    model.dragOrigin = o;
    double left = o.minX(), right = o.maxX(), bottom = o.minY(), top = o.maxY();
    if (handle.unitX == 1)
        right += dx;
    else if (handle.unitX == 0)
        left += dx;
    if (handle.unitY == 0)
        top += dy;
    else if (handle.unitY == 1)
        bottom += dy;
    Rect r = spanning({left, bottom}, {right, top});
    model.area = clampArea(r, screenFrame, kMinSide);
    model.areaDisplay = displayID;
    model.changed();
}

void dragEnded(RecordingPickerModel& model) {
    model.dragOrigin.reset();
    model.changed();
}

}  // namespace vm::PickerGestures
