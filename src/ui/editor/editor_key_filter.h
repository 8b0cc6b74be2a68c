#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/editor/editor_key_map.h"

namespace vm {

// The editor's keyboard map, one filter on the whole application: it sees every key press
// before the window does, decides with decideEditorKey and performs the action through the
// host. A focused text field (line edit, text editor, spin box) gets every key. Escape
// while something is open above the editor (a pop-up, a modal window blocking it) goes to
// that thing, wherever the press arrives, and never to the editor.
// Main thread. The filter acts only while active (the editing screen is shown).
class EditorKeyFilter : public QObject {
    Q_OBJECT

  public:
    // What the window and its model say at the moment of a key; `textFieldFocused` is
    // filled in by the filter.
    using ContextProvider = std::function<EditorKeyContext()>;
    using Performer = std::function<void(EditorKeyAction)>;

    // `stage`: a widget of the editor window (the stage's player view).
    EditorKeyFilter(QWidget* stage, ContextProvider context, Performer perform,
                    QObject* parent = nullptr);
    ~EditorKeyFilter() override;

    void setActive(bool active) { active_ = active; }
    bool isActive() const { return active_; }
    // The full-screen preview's window while it exists.
    void setFullscreenWindow(QWidget* window) { fullscreen_ = window; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    EditorKeyPress::Window windowOf(QObject* receiver) const;
    // What is open above the editor window: the open pop-up, else a modal window that
    // blocks the editor window; nothing when nothing is.
    QWidget* openAbove() const;
    // An Escape pass while something is open above the editor (or of a press that came
    // while it was): whether the pass is consumed; nothing when the editor decides.
    std::optional<bool> escapeAbove(QWidget* receiver, const QKeyEvent& key);

    QPointer<QWidget> stage_;
    QPointer<QWidget> fullscreen_;
    ContextProvider context_;
    Performer perform_;
    bool active_ = false;
    // The time stamp of the Escape press that went to something on top, until its release.
    std::optional<quint64> escapeTaken_;
};

// Whether `widget` takes typed text (so it must get every key).
bool isTextField(const QWidget* widget);

}  // namespace vm
