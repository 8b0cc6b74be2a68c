#pragma once

// A quick way through "events.json" for the shape our own writer produces, so a long
// recording opens without waiting on a general JSON tree of every pointer sample.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "models/events_file.h"

namespace vm {

// Decodes `text` when it is an object whose "samples" and "clicks" lists hold only plain
// {"t","x","y"} records and whose member names need no escapes; the other members go
// through the strict document coder. Nothing when the text is anything else, valid or
// not: the caller then decodes it with the coder alone, which states what is wrong.
// Whatever it accepts, the coder accepts too and decodes to the same values.
std::optional<EventsFile> decodeEventsQuickly(std::string_view text);

// Picks the text of the top-level "meta" member out of "events.json" as the file's pieces
// arrive, so the meta is had without decoding, or even holding, the pointer lists (our
// writer puts it first, so only the first piece is read). Only the object's structure is
// followed (strings, escapes, nesting); the text found goes through the strict coder.
class EventsMetaScanner {
  public:
    // The longest meta text taken; a meta is a few hundred bytes.
    static constexpr std::size_t kMaxMetaBytes = 64 * 1024;

    // Takes the next piece of the file. False once no more is wanted: the meta's text is
    // complete, or the text is no object, its object ended without "meta", or the meta is
    // longer than kMaxMetaBytes.
    bool feed(std::string_view piece);
    // The meta member's value once feed() found its end; nothing otherwise.
    std::optional<std::string> text() const;

  private:
    enum class Key { none, expected, reading, read };

    bool step(char c);

    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    Key key_ = Key::none;
    std::string keyText_;  // the top-level member name being read, while it can be "meta"
    bool capturing_ = false;
    bool found_ = false;
    bool stopped_ = false;
    std::string meta_;
};

}  // namespace vm
