#include "app/editor_window.h"

#include <QMenuBar>

#include "app/app_library_host.h"
#include "app/app_state.h"
#include "app/window_registry.h"
#include "ui/editor/editor_view.h"
#include "ui/editor/help_guide.h"

namespace vm {

namespace {

RecordButton::State buttonState(CaptureEngine::StateKind kind) {
    switch (kind) {
        case CaptureEngine::StateKind::idle:
            return RecordButton::State::idle;
        case CaptureEngine::StateKind::preparing:
            return RecordButton::State::preparing;
        case CaptureEngine::StateKind::recording:
            return RecordButton::State::recording;
        case CaptureEngine::StateKind::stopping:
            return RecordButton::State::stopping;
    }
    return RecordButton::State::idle;
}

}  // namespace

EditorWindow::EditorWindow(AppState& state, QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      view_(new EditorView(state.preferences(), state.editorModel(), state.thumbnails())) {
    setWindowTitle("Vellomark \u2014 Editor");
    setCentralWidget(view_);
    resize(1200, 760);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("Vellomark Help", this, [] { openHelpGuide(); });
    help->addAction("Report a Bug\u2026", this,
                    [this] { state_.bugReporter().presentReportDialog(std::nullopt); });

    installLibrary(*view_, state_);
    view_->setEditingSession(state_.editingSession());
    const CaptureEngine::CaptureState capture = state_.capture().state();
    view_->setCaptureState(buttonState(capture.kind), capture.startedAt);
    connect(&state_, &AppState::editingSessionChanged, this,
            [this] { view_->setEditingSession(state_.editingSession()); });
    connect(view_, &EditorView::editingSessionChanged, this,
            [this](const std::optional<RecordingSession>& session) {
                state_.setEditingSession(session);
            });
    connect(&state_, &AppState::captureStateChanged, this,
            [this](CaptureEngine::CaptureState capture) {
                view_->setCaptureState(buttonState(capture.kind), capture.startedAt);
            });
    connect(view_, &EditorView::recordRequested, this,
            [this] { state_.startRecording(std::nullopt, false); });
    connect(view_, &EditorView::stopRecordingRequested, this,
            [this] { state_.stopRecordingAndEdit(); });
}

void registerAppWindows(WindowRegistry& windows, AppState& state) {
    windows.add(
        "editor", [&state] { return new EditorWindow(state); }, WindowRegistry::Placement::centred);
}

}  // namespace vm
