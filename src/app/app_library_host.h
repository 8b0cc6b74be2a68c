#pragma once

#include "ui/library/library_view.h"

namespace vm {

class AppState;
class EditorView;

// The library's view of the application state.
class AppLibraryHost : public LibraryHost {
  public:
    explicit AppLibraryHost(AppState& state) : state_(state) {}

    const std::vector<RecordingSession>& sessions() const override;
    void reloadSessions() override;
    std::optional<RecordingSession> editingSession() const override;
    void setEditingSession(std::optional<RecordingSession> session) override;
    bool isImportingVideo() const override;
    void importVideo() override;
    void startRecording() override;
    UpdateChecker& updateChecker() override;
    Preferences& preferences() override;

  private:
    AppState& state_;
};

// Fills the editor view's library slot with the library over `state` (which must outlive
// the view) and keeps it following the list, the open recording and the imports.
LibraryView* installLibrary(EditorView& view, AppState& state);

}  // namespace vm
