#pragma once

#include <vector>

#include "models/events_file.h"
#include "models/kept_range.h"

namespace vm {

// Finds the stretches of a recording in which the user did something (moved the pointer,
// clicked, typed), so that the long pauses between them can be cut.
namespace IdleTrimmer {

// The active stretches of the event log in source seconds: activity times widened by
// `padding` on each side (never before 0 or past the recording's duration) and split where
// two activities lie more than `minPause` seconds apart. Sorted by start, not overlapping,
// each with a fresh identity and no speed; stretches of 0.1 s or less are dropped, so the
// result may be empty. A log without any activity gives one range over the whole recording.
// Pure, never fails, any thread; O(n log n) in the number of events.
std::vector<KeptRange> activeRanges(const EventsFile& events, double minPause, double padding);

}  // namespace IdleTrimmer

}  // namespace vm
