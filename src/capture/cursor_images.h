#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "capture/mouse_tracker.h"
#include "models/events_file.h"

namespace vm {

// The cursor part of the event log: the records of the images that were saved and the
// track pointing at them.
struct SavedCursors {
    std::vector<CursorShape> shapes;
    std::vector<CursorSample> track;
};

// Writes each cursor image as "cursors/<i>.png" in the recording folder, i being the
// tracker's index, and makes its record. An image that cannot be written gets no record;
// the track is renumbered to the records' positions so every entry still points at the
// image that was showing, and entries of a lost image are left out. Nothing when no
// image could be saved. Sizes in points equal pixels (one point is one pixel on X11).
std::optional<SavedCursors> saveCursorImages(const std::filesystem::path& folder,
                                             const MouseTracker::Cursors& cursors);

}  // namespace vm
