#include "ui/editor/editor_key_map.h"

namespace vm {

namespace {

using Action = EditorKeyAction;
using Window = EditorKeyPress::Window;

EditorKeyDecision consume(Action action = Action::none) {
    return {true, action};
}

constexpr EditorKeyDecision kPass{false, Action::none};

bool commandHeld(const EditorKeyPress& p) {
    return p.control || p.alt || p.meta;
}

// While the full-screen preview is up its window answers the keys.
EditorKeyDecision fullscreenKey(const EditorKeyPress& p) {
    if (p.window == Window::other || p.control) {
        return kPass;  // Ctrl is the command key here: left to the rest of the application
    }
    Action action = Action::none;
    if (!p.alt && !p.meta) {
        switch (p.key) {
            case EditorKey::space:
                action = Action::fullscreenTogglePlayback;
                break;
            case EditorKey::escape:
                action = Action::exitFullscreen;
                break;
            case EditorKey::home:
                action = Action::fullscreenSeekToStart;
                break;
            case EditorKey::end:
                action = Action::fullscreenSeekToEnd;
                break;
            case EditorKey::left:
                return consume(Action::fullscreenStepBack);
            case EditorKey::right:
                return consume(Action::fullscreenStepForward);
            default:
                action = p.text == "f" ? Action::exitFullscreen : Action::none;
        }
    }
    if (action == Action::none) {
        // Keys typed into the full-screen window are swallowed; the editor's pass on.
        return {p.window != Window::stage, Action::none};
    }
    return p.autoRepeat ? consume() : consume(action);
}

EditorKeyDecision narrationKey(const EditorKeyPress& p) {
    if (p.window != Window::none && p.window != Window::stage) {
        return kPass;
    }
    // Escape cancels the take whatever modifier is held with it.
    if (p.key == EditorKey::escape) {
        return p.autoRepeat ? consume() : consume(Action::cancelNarration);
    }
    if (commandHeld(p)) {
        return kPass;
    }
    if (p.autoRepeat) {
        return consume();
    }
    if (p.key == EditorKey::space) {
        return consume(Action::none);
    }
    return consume();
}

EditorKeyDecision editingKey(const EditorKeyPress& p, const EditorKeyContext& c) {
    switch (p.key) {
        case EditorKey::backspace:
        case EditorKey::forwardDelete:
            return c.hasSelection ? consume(Action::deleteSelection) : kPass;
        case EditorKey::escape:
            return p.autoRepeat ? consume() : consume(Action::escape);
        case EditorKey::home:
            return consume(Action::seekToStart);
        case EditorKey::end:
            return consume(Action::seekToEnd);
        case EditorKey::left:
            return consume(Action::stepBack);
        case EditorKey::right:
            return consume(Action::stepForward);
        default:
            break;
    }
    if (p.text == "s" && !p.shift && !commandHeld(p)) {
        return consume(Action::split);
    }
    if (p.text == "f" && !p.shift && !commandHeld(p)) {
        if (p.window != Window::stage || !c.canPresentFullscreen) {
            return kPass;
        }
        return p.autoRepeat ? consume() : consume(Action::enterFullscreen);
    }
    // The play button's shortcut: plain Space, once per press.
    if (p.key == EditorKey::space && !commandHeld(p) && p.window == Window::stage) {
        return p.autoRepeat ? consume() : consume(Action::togglePlayback);
    }
    return kPass;
}

}  // namespace

EditorKeyDecision decideEditorKey(const EditorKeyPress& p, const EditorKeyContext& c) {
    if (c.textFieldFocused) {
        return kPass;
    }
    if (c.fullscreenActive && !(c.fullscreenLeftBehind && p.window == Window::stage)) {
        return fullscreenKey(p);
    }
    if (c.narrationActive) {
        EditorKeyDecision decided = narrationKey(p);
        if (decided.consumed && p.key == EditorKey::space && !p.autoRepeat &&
            c.narrationRecording) {
            decided.action = Action::finishNarration;
        }
        return decided;
    }
    // Another window of ours (the tray window, a popover, settings) answers its own keys:
    // Escape there closes that window, never the recording open in the editor.
    if (p.window == Window::other)
        return kPass;
    if (c.silencePanelOpen) {
        if (p.key != EditorKey::escape) {
            return kPass;
        }
        return p.autoRepeat ? consume() : consume(Action::escape);
    }
    return editingKey(p, c);
}

}  // namespace vm
