#pragma once

#include <string>

namespace vm {

// The editor's keyboard map as a decision over plain values, so every rule is testable
// without windows. The application-level filter (EditorKeyFilter) turns each key press into
// an EditorKeyPress, fills the EditorKeyContext from the window and the model, and performs
// the decided action; a consumed key goes no further.
enum class EditorKey {
    space,
    backspace,
    forwardDelete,
    escape,
    home,
    end,
    left,
    right,
    other,
};

struct EditorKeyPress {
    EditorKey key = EditorKey::other;
    std::string text;  // the key's characters ignoring modifiers, lower-cased ("s", "f")
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;  // the Super key
    bool autoRepeat = false;
    // Which window the press comes from.
    enum class Window { none, stage, fullscreen, other };
    Window window = Window::none;
};

struct EditorKeyContext {
    bool textFieldFocused = false;  // a text field or text editor of ours has the focus
    bool fullscreenActive = false;
    // The full-screen preview is full screen but not the active window: a press from the
    // editor window lying behind it goes to the editing map.
    bool fullscreenLeftBehind = false;
    bool narrationActive = false;     // a take is being prepared, counted down, recorded or saved
    bool narrationRecording = false;  // a take is being recorded
    bool silencePanelOpen = false;
    bool hasSelection = false;
    bool canPresentFullscreen = false;
};

enum class EditorKeyAction {
    none,
    deleteSelection,
    escape,  // the editor's Escape: cancel a take, close the panel, clear selections or leave
    seekToStart,
    seekToEnd,
    stepBack,
    stepForward,
    togglePlayback,
    split,  // split at the playhead, or say why not
    enterFullscreen,
    cancelNarration,
    finishNarration,
    // The full-screen preview's own keys; each also counts as activity there.
    fullscreenTogglePlayback,
    fullscreenSeekToStart,
    fullscreenSeekToEnd,
    fullscreenStepBack,
    fullscreenStepForward,
    exitFullscreen,
};

struct EditorKeyDecision {
    bool consumed = false;
    EditorKeyAction action = EditorKeyAction::none;
    bool operator==(const EditorKeyDecision&) const = default;
};

EditorKeyDecision decideEditorKey(const EditorKeyPress& press, const EditorKeyContext& context);

}  // namespace vm
