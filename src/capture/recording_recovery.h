#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "models/recording_session.h"

namespace vm {

// Finds the recordings that a crash cut short under `root` and makes them recordings
// again: a folder with "capture.mov" and an event journal (EventJournal) that no live
// recorder holds, but no "events.json". Each gets its "events.json" from the journal
// (times from the first frame, as a normal stop writes them; the cursor images saved) with
// the duration of what the movie kept, dated when the movie was last written, and the
// journal is removed; one activity-log line tells of it. A folder whose movie keeps nothing
// playable, or whose journal cannot be read, is left as it is and logged. A stale journal
// beside an "events.json" is removed. Returns the recordings recovered.
//
// Blocking (reads each such movie's header); run it before the recordings are listed.
std::vector<RecordingSession> recoverInterruptedRecordings(
    const std::filesystem::path& root, const std::function<void(std::string_view)>& log);

}  // namespace vm
