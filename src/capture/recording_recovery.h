#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "models/recording_session.h"

namespace vm {

// What recoverInterruptedRecordings did.
struct RecoveryReport {
    std::vector<RecordingSession> recovered;
    // The folders that could not be made recordings again, under their new names.
    std::vector<std::filesystem::path> setAside;
};

// How long the part of a recording's movie plays that a crash left on the disk, when that
// part holds a picture that decodes; why it keeps none otherwise. A movie whose header
// promises more than was written (a fragment cut short as the process died) is judged by
// its first picture, not by its header. The one reading by which recovery keeps or sets
// aside a recording; it only reads, so it may look at a movie still being written.
Result<double> playablePart(const std::filesystem::path& movie);

// Finds the recordings that a crash cut short under `root` and makes them recordings
// again: a folder with an event journal (EventJournal) that no live recorder holds, but no
// "events.json". Each whose "capture.mov" keeps a playable part gets its "events.json" from
// the journal (times from the first frame, as a normal stop writes them; the cursor images
// saved; no tracks when the journal never got the first frame's time) with the duration of
// what the movie kept, dated when the movie was last written, and the journal is removed;
// one activity-log line tells of it. A folder without a movie, whose movie keeps nothing
// playable, or whose journal cannot be read, is set aside with every file in it: renamed
// "<name> (not recovered)" (" (not recovered 2)" and on when taken), a name this never
// looks at again, and logged once. A stale journal beside an "events.json" is removed.
//
// Blocking (reads each such movie's header); run it before the recordings are listed.
RecoveryReport recoverInterruptedRecordings(const std::filesystem::path& root,
                                            const std::function<void(std::string_view)>& log);

}  // namespace vm
