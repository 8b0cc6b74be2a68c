#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "models/kept_range.h"
#include "render/compose_settings.h"

namespace vm {

// The export's frame rate and codec. Not part of the edit, but an export preset sets them
// together with the edit's aspect and size cap, and its undo step brings all back.
struct EncodingChoice {
    int fps = 60;
    bool hevc = false;
    bool operator==(const EncodingChoice&) const = default;
};

// The linear undo and redo history of an edit: whole copies of the settings and the clips,
// and the export encoding for the steps that changed it too. Plain value logic; the editor
// model applies what it hands back. Any one thread.
class UndoHistory {
  public:
    static constexpr std::size_t kDepth = 50;

    struct Entry {
        ComposeSettings settings;
        std::vector<KeptRange> ranges;
        // Only in the entries of a step that changed the encoding (an export preset).
        std::optional<EncodingChoice> encoding;
        bool operator==(const Entry&) const = default;
    };

    // Records `current` as the newest undo entry and drops the redo side, unless it equals
    // the newest entry (then nothing changes, the redo side included). The oldest entry
    // goes when the history would hold more than kDepth.
    void snapshot(const Entry& current);
    // The entry to restore when going back from `current` (which moves to the redo side);
    // nothing when there is none. `current` may carry the encoding as it is now: it is
    // kept on the other side only when the entry handed back carries one, so that only the
    // step that changed the encoding brings it back either way.
    std::optional<Entry> undo(const Entry& current);
    // The entry to restore when going forward from `current`, likewise.
    std::optional<Entry> redo(const Entry& current);
    void clear();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undoCount() const { return undo_.size(); }

  private:
    std::vector<Entry> undo_;
    std::vector<Entry> redo_;
};

}  // namespace vm
