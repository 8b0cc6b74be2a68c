#pragma once

// A quick way through "events.json" for the shape our own writer produces, so a long
// recording opens without waiting on a general JSON tree of every pointer sample.

#include <optional>
#include <string_view>

#include "models/events_file.h"

namespace vm {

// Decodes `text` when it is an object whose "samples" and "clicks" lists hold only plain
// {"t","x","y"} records and whose member names need no escapes; the other members go
// through the strict document coder. Nothing when the text is anything else, valid or
// not: the caller then decodes it with the coder alone, which states what is wrong.
// Whatever it accepts, the coder accepts too and decodes to the same values.
std::optional<EventsFile> decodeEventsQuickly(std::string_view text);

}  // namespace vm
