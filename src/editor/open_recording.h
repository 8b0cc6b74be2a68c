#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "models/events_file.h"
#include "models/recording_session.h"

namespace vm {

// The recording the editor has open, as every part of the editor model reads it. The model
// alone writes it: the folder when a load starts, the event log once it is read. Main
// thread.
struct OpenRecording {
    std::optional<RecordingSession> session;
    // Shared with background builds and exports, so none of them copies it; null before a
    // recording opened or after a failed open.
    std::shared_ptr<const EventsFile> events;
    double sourceDuration = 0;
    // Counts loads: background results carry the number they were started under and are
    // dropped when another recording (or the same one again) has been opened since.
    uint64_t generation = 0;

    // Whether a recording is open with its event log read: only then is anything built,
    // analysed, saved or exported.
    bool isRead() const { return session && events; }
};

}  // namespace vm
