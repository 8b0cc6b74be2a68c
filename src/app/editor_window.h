#pragma once

// The editor window: "Vellomark — Editor", 1200 × 760 at first, holding the editor view
// (the library while no recording is open) with its Help menu ("Vellomark Help", "Report a
// Bug…"). It follows the application state's open recording and capture state, and sends
// the record and stop buttons to it. Main thread.

#include <QMainWindow>

namespace vm {

class AppState;
class EditorView;

class WindowRegistry;

class EditorWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit EditorWindow(AppState& state, QWidget* parent = nullptr);

    EditorView& view() { return *view_; }

  private:
    AppState& state_;
    EditorView* view_;
};

// Registers the application's windows that exist so far ("editor") on `windows`.
void registerAppWindows(WindowRegistry& windows, AppState& state);

}  // namespace vm
