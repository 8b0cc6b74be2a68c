#include "app/app_library_host.h"

#include <QLayout>

#include "app/app_state.h"
#include "services/thumbnail_store.h"
#include "ui/editor/editor_view.h"

namespace vm {

const std::vector<RecordingSession>& AppLibraryHost::sessions() const {
    return state_.sessions();
}

void AppLibraryHost::reloadSessions() {
    state_.reloadSessions();
}

std::optional<RecordingSession> AppLibraryHost::editingSession() const {
    return state_.editingSession();
}

void AppLibraryHost::setEditingSession(std::optional<RecordingSession> session) {
    state_.setEditingSession(std::move(session));
}

bool AppLibraryHost::isImportingVideo() const {
    return state_.isImportingVideo();
}

void AppLibraryHost::importVideo() {
    state_.importVideo();
}

void AppLibraryHost::startRecording() {
    state_.startRecording(std::nullopt, false);
}

UpdateChecker& AppLibraryHost::updateChecker() {
    return state_.updateChecker();
}

Preferences& AppLibraryHost::preferences() {
    return state_.preferences();
}

LibraryView* installLibrary(EditorView& view, AppState& state) {
    QWidget* slot = view.librarySlot();
    auto* host = new AppLibraryHost(state);
    auto* library = new LibraryView(*host, state.thumbnails(), slot);
    QObject::connect(library, &QObject::destroyed, [host] { delete host; });
    slot->layout()->addWidget(library);
    QObject::connect(&state, &AppState::sessionsChanged, library, &LibraryView::refresh);
    QObject::connect(&state, &AppState::isImportingVideoChanged, library, &LibraryView::refresh);
    return library;
}

}  // namespace vm
