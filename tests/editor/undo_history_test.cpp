#include <gtest/gtest.h>

#include "editor/undo_history.h"

namespace vm {
namespace {

UndoHistory::Entry entry(double padding, std::optional<EncodingChoice> encoding = {}) {
    UndoHistory::Entry e{ComposeSettings::newProject(), {}, encoding};
    e.settings.paddingFraction = padding;
    return e;
}

TEST(UndoHistoryTest, FiftyOneSnapshotsKeepTheNewestFifty) {
    UndoHistory history;
    for (int i = 0; i < 51; ++i)
        history.snapshot(entry(i));
    EXPECT_EQ(history.undoCount(), 50u);
    std::optional<UndoHistory::Entry> last;
    UndoHistory::Entry current = entry(100);
    while (auto back = history.undo(current)) {
        last = back;
        current = *back;
    }
    EXPECT_EQ(last->settings.paddingFraction, 1);  // state 0 is gone
}

TEST(UndoHistoryTest, AnEqualSnapshotChangesNothingAndKeepsRedo) {
    UndoHistory history;
    history.snapshot(entry(1));
    history.snapshot(entry(1));
    EXPECT_EQ(history.undoCount(), 1u);

    history.snapshot(entry(2));
    auto back = history.undo(entry(3));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, entry(2));
    EXPECT_TRUE(history.canRedo());
    history.snapshot(entry(1));  // equals the newest undo entry
    EXPECT_TRUE(history.canRedo());
    history.snapshot(entry(7));  // a new branch
    EXPECT_FALSE(history.canRedo());
}

TEST(UndoHistoryTest, UndoThenRedoReturnsToTheSameState) {
    UndoHistory history;
    history.snapshot(entry(1));
    const auto back = history.undo(entry(2));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, entry(1));
    EXPECT_FALSE(history.canUndo());
    const auto forward = history.redo(*back);
    ASSERT_TRUE(forward);
    EXPECT_EQ(*forward, entry(2));
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.redo(entry(2)));
}

// The export's encoding travels only with the step that changed it (an export preset): undo
// and redo of that step carry the encoding across, other steps leave it out.
TEST(UndoHistoryTest, TheEncodingTravelsOnlyWithTheStepThatChangedIt) {
    const EncodingChoice sixty{60, false}, thirty{30, false}, hevc{60, true};
    UndoHistory history;
    history.snapshot(entry(1));                  // a plain edit
    history.snapshot(entry(2, sixty));           // a preset from 60 fps …
    auto back = history.undo(entry(2, thirty));  // … to 30 fps: its undo brings 60 back
    ASSERT_TRUE(back);
    EXPECT_EQ(back->encoding, sixty);
    auto forward = history.redo(entry(2, sixty));  // and its redo 30
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->encoding, thirty);
    ASSERT_TRUE(history.undo(entry(2, thirty)));

    // The plain edit's undo and redo carry no encoding, whatever the current one is.
    back = history.undo(entry(2, hevc));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->encoding);
    forward = history.redo(entry(1, hevc));
    ASSERT_TRUE(forward);
    EXPECT_FALSE(forward->encoding);
}

}  // namespace
}  // namespace vm
