#include "editor/undo_history.h"

namespace vm {

namespace {

// `current` as it moves to the other side in exchange for `restored`.
UndoHistory::Entry exchanged(const UndoHistory::Entry& current,
                             const UndoHistory::Entry& restored) {
    UndoHistory::Entry moved = current;
    if (!restored.encoding)
        moved.encoding.reset();
    return moved;
}

}  // namespace

void UndoHistory::snapshot(const Entry& current) {
    if (!undo_.empty() && undo_.back() == current)
        return;
    if (undo_.size() >= kDepth)
        undo_.erase(undo_.begin());
    undo_.push_back(current);
    redo_.clear();
}

std::optional<UndoHistory::Entry> UndoHistory::undo(const Entry& current) {
    if (undo_.empty())
        return std::nullopt;
    Entry back = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(exchanged(current, back));
    return back;
}

std::optional<UndoHistory::Entry> UndoHistory::redo(const Entry& current) {
    if (redo_.empty())
        return std::nullopt;
    Entry forward = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(exchanged(current, forward));
    return forward;
}

void UndoHistory::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace vm
