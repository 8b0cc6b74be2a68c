#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "models/kept_range.h"
#include "render/compose_settings.h"

namespace vm {

// The linear undo and redo history of an edit: whole copies of the settings and the clips.
// Plain value logic; the editor model applies what it hands back. Any one thread.
class UndoHistory {
  public:
    static constexpr std::size_t kDepth = 50;

    struct Entry {
        ComposeSettings settings;
        std::vector<KeptRange> ranges;
        bool operator==(const Entry&) const = default;
    };

    // Records `current` as the newest undo entry and drops the redo side, unless it equals
    // the newest entry (then nothing changes, the redo side included). The oldest entry
    // goes when the history would hold more than kDepth.
    void snapshot(const Entry& current);
    // The entry to restore when going back from `current` (which moves to the redo side);
    // nothing when there is none.
    std::optional<Entry> undo(const Entry& current);
    // The entry to restore when going forward from `current`; nothing when there is none.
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
